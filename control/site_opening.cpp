#include "control/site_opening.h"

#include <algorithm>
#include <mutex>

#include "context/activity.h"
#include "context/app_context.h"
#include "context/desktop_shell.h"
#include "context/notify.h"
#include "control/inventory.h"
#include "data/catalogue.h"
#include "data/site_url.h"

namespace {

// The entries of the site, by its name as stored.
std::vector<oneTarget> entriesNamed(const targetData& catalogue, const std::string& site) {
  std::vector<oneTarget> found;
  for (const oneTarget& entry : catalogueEntries(catalogue)) {
    if (entry.SiteName == site) found.push_back(entry);
  }
  return found;
}

// The site's address: the first that one of its entries gives.
std::string addressOf(const std::vector<oneTarget>& entries) {
  for (const oneTarget& entry : entries) {
    if (!entry.SiteUrl.empty()) return entry.SiteUrl;
  }
  return {};
}

// Drops from `waiting` what runs now. A failed inventory drops nothing: it
// is asked again at the next look.
void dropReady(WmiClient& wmi, std::vector<std::string>& services, std::vector<std::string>& programs) {
  if (!services.empty()) {
    const WmiResult<Win32_Service> listed = getCurrService(wmi);
    if (!listed.error) {
      std::erase_if(services, [&](const std::string& name) {
        return std::any_of(listed.list.begin(), listed.list.end(),
                           [&](const Win32_Service& s) { return s.Name == name && s.State == "Running"; });
      });
    }
  }
  if (!programs.empty()) {
    const WmiResult<Win32_Process> listed = getCurrProcess(wmi);
    if (!listed.error) {
      const NameSet running = runningNames(listed.list);
      std::erase_if(programs, [&](const std::string& name) { return running.count(name) != 0; });
    }
  }
}

// Waits for the started services and programs; what is still missing at
// the end, empty when all came in time.
std::vector<std::string> waitForStarted(WmiClient& wmi, const PlugInResult& start, const OpeningWait& wait) {
  std::vector<std::string> services = start.startedServices;
  std::vector<std::string> programs = start.startedPrograms;
  const auto end = wait.now() + wait.within;
  for (;;) {
    dropReady(wmi, services, programs);
    if (services.empty() && programs.empty()) return {};
    const auto now = wait.now();
    if (now >= end) break;
    wait.pause(std::min<std::chrono::milliseconds>(
        wait.every, std::chrono::duration_cast<std::chrono::milliseconds>(end - now) + std::chrono::milliseconds(1)));
  }
  services.insert(services.end(), programs.begin(), programs.end());
  return services;
}

int wholeSeconds(std::chrono::milliseconds d) { return static_cast<int>((d.count() + 999) / 1000); }

}  // namespace

SiteOpening openSite(AppContext& ctx, const std::string& site, const OpeningWait& wait) {
  SiteOpening opening;
  opening.site = site;
  ActivityEvent event = activityEvent(cause::siteOpened, {site});
  {
    std::lock_guard<std::mutex> lock(ctx.catalogueLock);
    const std::vector<oneTarget> entries = entriesNamed(ctx.catalogue, site);
    if (entries.empty()) {
      opening.refusal = "목록에 없는 사이트입니다.";
      return opening;
    }
    opening.url = addressOf(entries);
    if (opening.url.empty()) {
      opening.refusal = "이 사이트에는 주소가 없습니다. 관리 페이지에서 주소를 넣으십시오.";
      return opening;
    }
    // A catalogue file edited by hand is read as it stands: its address is
    // asked the rule again, as the shell would open a program's path too.
    if (const std::optional<std::string> problem = siteUrlProblem(opening.url)) {
      opening.refusal = *problem;
      return opening;
    }
    // The plug-ins with the user's rights, as the page's start runs them.
    // The event goes to the activity only once the address is opened.
    opening.start = startPlugIns(ctx, entries, event);
    // Held as the page's start holds its sites: the watch lets the site go
    // once a window has shown it and it has left.
    std::lock_guard<std::mutex> browsers(ctx.browserLock);
    ctx.watched.markFromPage({site}, false);
  }

  // Without the catalogue lock: the watch and the page go on meanwhile.
  opening.notReady = waitForStarted(ctx.wmi, opening.start, wait);
  opening.waitedOut = !opening.notReady.empty();

  // Only the desktop shell opens it, so that the browser runs with the
  // user's rights, never this program's.
  Error shell = Error::of("no desktop shell to ask");
  if (ctx.desktopShell) shell = ctx.desktopShell->open(opening.url);
  opening.opened = !shell.failed();

  const int waited = opening.waitedOut ? wholeSeconds(wait.within) : 0;
  event.Detail = activity::SiteOpened{opening.url, waited,
                                      opening.opened ? std::nullopt : std::optional<std::string>(shell.text())};
  ctx.activity.record(std::move(event));
  opening.notice = siteOpenedNotice({site, opening.start.tally, waited, opening.opened});
  if (opening.start.tally.any() || opening.waitedOut || !opening.opened) {
    toastMessage(ctx, opening.notice.title, opening.notice.message);
  }
  return opening;
}

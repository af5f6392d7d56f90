#include "watch/watched_browsers.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <utility>

#include "context/app_context.h"
#include "context/notice_texts.h"
#include "context/notify.h"
#include "control/plug_in_control.h"

namespace {

bool contains(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

bool shownBy(const WatchedSite& site, std::uint32_t processId) {
  return std::any_of(site.shownBy.begin(), site.shownBy.end(),
                     [&](const SiteSighting& s) { return s.processId == processId; });
}

std::vector<browserProcess>::iterator findBrowser(std::vector<browserProcess>& browsers, std::uint32_t processId) {
  return std::find_if(browsers.begin(), browsers.end(),
                      [&](const browserProcess& b) { return b.ProcessID == processId; });
}

// Takes the browser's recordings away; a site that no browser records any
// more is forgotten with them.
void forgetBrowserSites(WatchedBrowsers& watched, std::uint32_t processId) {
  for (auto site = watched.sites.begin(); site != watched.sites.end();) {
    std::erase_if(site->second.shownBy, [&](const SiteSighting& s) { return s.processId == processId; });
    site = site->second.shownBy.empty() ? watched.sites.erase(site) : std::next(site);
  }
}

const BrowserWindow* firstWindowOf(const std::vector<BrowserWindow>& windows, std::uint32_t processId) {
  const auto found =
      std::find_if(windows.begin(), windows.end(), [&](const BrowserWindow& w) { return w.processId == processId; });
  return found == windows.end() ? nullptr : &*found;
}

void dropEndedBrowsers(AppContext& ctx, BrowserWindowScan& scan, const std::vector<BrowserWindow>& scanned) {
  std::vector<browserProcess>& browsers = ctx.watched.browsers;
  for (auto browser = browsers.begin(); browser != browsers.end();) {
    const BrowserWindow* window = firstWindowOf(scanned, browser->ProcessID);
    const std::optional<std::uint64_t> started =
        window ? std::optional<std::uint64_t>(window->startTime) : scan.processStartTime(browser->ProcessID);
    if (started && (browser->StartTime == 0 || browser->StartTime == *started)) {
      browser->StartTime = *started;
      ++browser;
      continue;
    }
    releaseBrowserSites(ctx, *browser, cause::browserClosed);
    browser = browsers.erase(browser);
  }
}

void addScannedBrowsers(std::vector<browserProcess>& browsers, const std::vector<BrowserWindow>& scanned,
                        const BrowserWindowScan& scan) {
  for (const BrowserWindow& window : scanned) {
    const auto known = findBrowser(browsers, window.processId);
    if (known == browsers.end()) {
      browsers.push_back(browserProcess{0, window.processId, window.startTime});
      browsers.back().Executable = scan.executableOf(window.processId);
    } else if (known->Executable.empty()) {
      known->Executable = scan.executableOf(window.processId);
    }
  }
}

void countScannedWindows(std::vector<browserProcess>& browsers, const std::vector<BrowserWindow>& scanned) {
  for (browserProcess& browser : browsers) {
    browser.WindowsAtLastPass = static_cast<std::uint32_t>(std::count_if(
        scanned.begin(), scanned.end(), [&](const BrowserWindow& w) { return w.processId == browser.ProcessID; }));
    if (browser.WindowsAtLastPass > 0) browser.FoundByWindows = true;
  }
}

// Stops the plug-ins of sites let go, but for what the sites still
// recorded need.
void stopLetGo(AppContext& ctx, const std::vector<std::string>& sites, ActivityEvent event) {
  stopReleasedSites(ctx, sites, recordedSites(ctx.watched), std::move(event));
}

}  // namespace

void addNewBrowser(AppContext& ctx, std::uint32_t processId, std::uint32_t windowHandle) {
  std::lock_guard<std::mutex> lock(ctx.browserLock);
  std::vector<browserProcess>& browsers = ctx.watched.browsers;
  const auto known = findBrowser(browsers, processId);
  if (known != browsers.end()) {
    known->Reported = true;
    return;
  }
  browsers.push_back(browserProcess{windowHandle, processId});
  browsers.back().Reported = true;
}

void delBrowser(AppContext& ctx, std::uint32_t processId) {
  std::lock_guard<std::mutex> catalogueLock(ctx.catalogueLock);
  std::lock_guard<std::mutex> browserLock(ctx.browserLock);
  std::vector<browserProcess>& browsers = ctx.watched.browsers;
  const auto found = findBrowser(browsers, processId);
  if (found == browsers.end()) return;
  releaseBrowserSites(ctx, *found, cause::browserClosed);
  browsers.erase(found);
}

void refreshBrowsers(AppContext& ctx, BrowserWindowScan& scan, const std::vector<BrowserWindow>& scanned) {
  dropEndedBrowsers(ctx, scan, scanned);
  addScannedBrowsers(ctx.watched.browsers, scanned, scan);
  countScannedWindows(ctx.watched.browsers, scanned);
}

std::vector<std::string> sitesOf(const WatchedBrowsers& watched, std::uint32_t processId) {
  std::vector<std::pair<std::uint64_t, std::string>> ordered;
  for (const auto& [name, site] : watched.sites) {
    for (const SiteSighting& s : site.shownBy) {
      if (s.processId == processId) ordered.emplace_back(s.order, name);
    }
  }
  std::sort(ordered.begin(), ordered.end());
  std::vector<std::string> names;
  names.reserve(ordered.size());
  for (auto& [order, name] : ordered) names.push_back(std::move(name));
  return names;
}

std::vector<std::string> recordedSites(const WatchedBrowsers& watched) {
  std::vector<std::string> names;
  names.reserve(watched.sites.size());
  for (const auto& site : watched.sites) names.push_back(site.first);
  return names;
}

bool hasBrowserSite(const WatchedBrowsers& watched, const browserProcess& browser, std::string_view title) {
  return std::any_of(watched.sites.begin(), watched.sites.end(), [&](const auto& site) {
    return shownBy(site.second, browser.ProcessID) && title.find(site.first) != std::string_view::npos;
  });
}

void markSitesSeen(WatchedBrowsers& watched, std::string_view title, std::chrono::steady_clock::time_point now) {
  for (auto& [name, site] : watched.sites) {
    if (title.find(name) != std::string_view::npos) site.lastSeen = now;
  }
}

bool recordSite(WatchedBrowsers& watched, std::uint32_t processId, const std::string& site,
                std::chrono::steady_clock::time_point now) {
  const auto [record, isNew] = watched.sites.try_emplace(site);
  record->second.shownBy.push_back({processId, ++watched.recordings});
  record->second.lastSeen = now;
  return isNew || !record->second.stoppedFromPage;
}

void releaseBrowserSites(AppContext& ctx, browserProcess& browser, const char* why) {
  std::vector<std::string> closing, kept;
  for (const std::string& name : sitesOf(ctx.watched, browser.ProcessID)) {
    const std::vector<SiteSighting>& sightings = ctx.watched.sites.at(name).shownBy;
    const bool shownElsewhere = std::any_of(sightings.begin(), sightings.end(),
                                            [&](const SiteSighting& s) { return s.processId != browser.ProcessID; });
    (shownElsewhere ? kept : closing).push_back(name);
  }
  forgetBrowserSites(ctx.watched, browser.ProcessID);

  const std::string because = browser.Executable.empty() ? why : std::string(why) + " (" + browser.Executable + ")";
  if (!kept.empty()) ctx.activity.record(activityEvent(cause::stopWithheld, kept));
  if (closing.empty()) return;
  toastMessage(ctx, notice::browserClosedTitle, notice::browserClosedText);
  stopLetGo(ctx, closing, activityEvent(because, closing));
}

void releaseGone(AppContext& ctx, std::chrono::steady_clock::time_point now) {
  for (browserProcess& browser : ctx.watched.browsers) {
    if (now - browser.LastWindowSeen < kWindowsGoneGrace) continue;
    const bool recordsSites = std::any_of(ctx.watched.sites.begin(), ctx.watched.sites.end(),
                                          [&](const auto& site) { return shownBy(site.second, browser.ProcessID); });
    if (recordsSites) releaseBrowserSites(ctx, browser, cause::windowsGone);
  }
}

std::string absenceCause(std::uint32_t minutes) {
  return "사이트가 " + std::to_string(minutes) + "분 동안 보이지 않음";
}

void releaseAbsent(AppContext& ctx, const zobrinConfig& settings, std::chrono::steady_clock::time_point now) {
  std::vector<std::string> left, absent;
  const std::chrono::minutes releaseAfter(settings.ReleaseAfterMinutes.value);
  for (const auto& [name, site] : ctx.watched.sites) {
    if (site.stoppedFromPage && now - site.lastSeen >= kStoppedSiteGrace) {
      left.push_back(name);
    } else if (releaseAfter.count() > 0 && now - site.lastSeen >= releaseAfter) {
      absent.push_back(name);
    }
  }
  if (!left.empty()) forgetSitesEverywhere(ctx, left);
  if (!absent.empty()) {
    releaseSitesEverywhere(ctx, absent, absenceCause(settings.ReleaseAfterMinutes.value),
                           absenceMessage(settings.ReleaseAfterMinutes.value));
  }
}

void releaseSitesEverywhere(AppContext& ctx, const std::vector<std::string>& sites, const std::string& why,
                            const std::string& noticeText) {
  if (sites.empty()) return;
  forgetSitesEverywhere(ctx, sites);
  toastMessage(ctx, notice::sitesReleasedTitle, noticeText);
  stopLetGo(ctx, sites, activityEvent(why, sites));
}

void forgetSitesEverywhere(AppContext& ctx, const std::vector<std::string>& sites) {
  std::erase_if(ctx.watched.sites, [&](const auto& site) { return contains(sites, site.first); });
}

void noteSitesFromPage(AppContext& ctx, const std::vector<std::string>& sites, bool stopped) {
  std::lock_guard<std::mutex> lock(ctx.browserLock);
  for (const std::string& name : sites) {
    const auto found = ctx.watched.sites.find(name);
    if (found != ctx.watched.sites.end()) found->second.stoppedFromPage = stopped;
  }
}

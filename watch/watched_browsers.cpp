#include "watch/watched_browsers.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <utility>

#include "context/app_context.h"
#include "context/notice_texts.h"
#include "context/notify.h"
#include "control/plug_in_control.h"
#include "data/catalogue.h"
#include "data/site_match.h"

namespace {

bool contains(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

bool hasName(const DetectedSite& site, std::string_view name) { return site.name == name; }

const DetectedSite* findSite(const browserProcess& browser, std::string_view name) {
  const auto found = std::find_if(browser.DetectSites.begin(), browser.DetectSites.end(),
                                  [&](const DetectedSite& s) { return hasName(s, name); });
  return found == browser.DetectSites.end() ? nullptr : &*found;
}

// Whether a watched browser other than this one records the site.
bool recordedElsewhere(const WatchedBrowsers& watched, std::uint32_t processId, std::string_view name) {
  return std::any_of(watched.browsers.begin(), watched.browsers.end(), [&](const browserProcess& b) {
    return b.ProcessID != processId && findSite(b, name) != nullptr;
  });
}

std::vector<browserProcess>::iterator findBrowser(std::vector<browserProcess>& browsers, std::uint32_t processId) {
  return std::find_if(browsers.begin(), browsers.end(),
                      [&](const browserProcess& b) { return b.ProcessID == processId; });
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
  std::vector<std::string> names;
  const auto found = std::find_if(watched.browsers.begin(), watched.browsers.end(),
                                  [&](const browserProcess& b) { return b.ProcessID == processId; });
  if (found == watched.browsers.end()) return names;
  names.reserve(found->DetectSites.size());
  for (const DetectedSite& site : found->DetectSites) names.push_back(site.name);
  return names;
}

std::map<std::string, WatchedSite> watchedSites(const WatchedBrowsers& watched) {
  std::map<std::string, WatchedSite> sites;
  for (const browserProcess& browser : watched.browsers) {
    for (const DetectedSite& seen : browser.DetectSites) {
      const auto [site, isNew] = sites.try_emplace(seen.name, WatchedSite{seen.lastSeen, seen.stoppedFromPage});
      if (isNew) continue;
      site->second.lastSeen = std::max(site->second.lastSeen, seen.lastSeen);
      site->second.stoppedFromPage = site->second.stoppedFromPage || seen.stoppedFromPage;
    }
  }
  return sites;
}

std::vector<std::string> recordedSites(const WatchedBrowsers& watched) {
  std::vector<std::string> names;
  for (const auto& site : watchedSites(watched)) names.push_back(site.first);
  return names;
}

bool hasBrowserSite(const browserProcess& browser, const targetData& catalogue, std::string_view title) {
  return std::any_of(browser.DetectSites.begin(), browser.DetectSites.end(), [&](const DetectedSite& site) {
    return titleShowsSite(catalogueEntries(catalogue), site.name, title);
  });
}

void markSitesSeen(WatchedBrowsers& watched, const targetData& catalogue, std::string_view title,
                   std::chrono::steady_clock::time_point now) {
  for (browserProcess& browser : watched.browsers) {
    for (DetectedSite& site : browser.DetectSites) {
      if (titleShowsSite(catalogueEntries(catalogue), site.name, title)) site.lastSeen = now;
    }
  }
}

bool recordSite(WatchedBrowsers& watched, std::uint32_t processId, const std::string& site,
                std::chrono::steady_clock::time_point now) {
  const auto recording = findBrowser(watched.browsers, processId);
  if (recording == watched.browsers.end()) return false;
  // Shown elsewhere already, it is the same site: seen now there too, and
  // held if the page stopped it.
  bool isNew = true, stopped = false;
  for (browserProcess& browser : watched.browsers) {
    for (DetectedSite& seen : browser.DetectSites) {
      if (!hasName(seen, site)) continue;
      isNew = false;
      stopped = stopped || seen.stoppedFromPage;
      seen.lastSeen = now;
    }
  }
  recording->DetectSites.push_back({site, now, stopped});
  return isNew || !stopped;
}

void releaseBrowserSites(AppContext& ctx, browserProcess& browser, const char* why) {
  std::vector<std::string> closing, kept;
  for (const DetectedSite& site : browser.DetectSites) {
    (recordedElsewhere(ctx.watched, browser.ProcessID, site.name) ? kept : closing).push_back(site.name);
  }
  browser.DetectSites.clear();

  const std::string because = browser.Executable.empty() ? why : std::string(why) + " (" + browser.Executable + ")";
  if (!kept.empty()) ctx.activity.record(activityEvent(cause::stopWithheld, kept));
  if (closing.empty()) return;
  toastMessage(ctx, notice::browserClosedTitle, notice::browserClosedText);
  stopLetGo(ctx, closing, activityEvent(because, closing));
}

void releaseGone(AppContext& ctx, std::chrono::steady_clock::time_point now) {
  for (browserProcess& browser : ctx.watched.browsers) {
    if (now - browser.LastWindowSeen < kWindowsGoneGrace) continue;
    if (!browser.DetectSites.empty()) releaseBrowserSites(ctx, browser, cause::windowsGone);
  }
}

std::string absenceCause(std::uint32_t minutes) {
  return "사이트가 " + std::to_string(minutes) + "분 동안 보이지 않음";
}

void releaseAbsent(AppContext& ctx, const zobrinConfig& settings, std::chrono::steady_clock::time_point now) {
  std::vector<std::string> left, absent;
  const std::chrono::minutes releaseAfter(settings.ReleaseAfterMinutes.value);
  for (const auto& [name, site] : watchedSites(ctx.watched)) {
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
  for (browserProcess& browser : ctx.watched.browsers) {
    std::erase_if(browser.DetectSites, [&](const DetectedSite& site) { return contains(sites, site.name); });
  }
}

void noteSitesFromPage(AppContext& ctx, const std::vector<std::string>& sites, bool stopped) {
  std::lock_guard<std::mutex> lock(ctx.browserLock);
  ctx.watched.markFromPage(sites, stopped);
}

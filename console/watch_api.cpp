/*
 * Answers the page's watch panel as one JSON object: each watched browser process with the sites
 * detected in it, the last detection pass, the state of the event library and of the window hook,
 * and the detection settings. The browsers and the last pass are read together under browserLock,
 * so they describe one moment. The library and hook figures are atomics read after that lock is
 * released, and the settings come from a copy. The view structs exist only to be encoded, and each
 * fields() names its members by their JSON keys.
 */
#include "console/watch_api.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "base/local_time.h"
#include "context/app_context.h"
#include "data/json_writer.h"
#include "watch/watched_browsers.h"

namespace {

// One site as one browser shows it. A site detected in two browsers appears under each with the
// same values, because both read the one shared entry for that name.
struct SiteView {
  std::string Site;
  std::int64_t SecondsSinceSeen = 0;
  bool StoppedFromPage = false;

  template <class Self, class Visitor>
  static void fields(Self& r, Visitor&& v) {
    v("Site", r.Site);
    v("SecondsSinceSeen", r.SecondsSinceSeen);
    v("StoppedFromPage", r.StoppedFromPage);
  }
};

struct BrowserView {
  std::uint32_t ProcessID = 0;
  std::string Executable;
  std::string Source;  // "library", "windows" or "both"
  std::uint32_t Windows = 0;
  std::vector<SiteView> Sites;

  template <class Self, class Visitor>
  static void fields(Self& r, Visitor&& v) {
    v("ProcessID", r.ProcessID);
    v("Executable", r.Executable);
    v("Source", r.Source);
    v("Windows", r.Windows);
    v("Sites", r.Sites);
  }
};

struct PassView {
  std::string Time;  // empty before the first pass
  std::int64_t Microseconds = 0;
  std::uint32_t Windows = 0;

  template <class Self, class Visitor>
  static void fields(Self& r, Visitor&& v) {
    v("Time", r.Time);
    v("Microseconds", r.Microseconds);
    v("Windows", r.Windows);
  }
};

struct LibraryView {
  bool Loaded = false;
  bool Subscribed = false;
  std::int64_t Reports = 0;
  // Why the file beside the program was not loaded; empty when it was.
  std::string NotLoaded;

  template <class Self, class Visitor>
  static void fields(Self& r, Visitor&& v) {
    v("Loaded", r.Loaded);
    v("Subscribed", r.Subscribed);
    v("Reports", r.Reports);
    v("NotLoaded", r.NotLoaded);
  }
};

struct WindowEventsView {
  bool Hooked = false;
  std::int64_t Events = 0;

  template <class Self, class Visitor>
  static void fields(Self& r, Visitor&& v) {
    v("Hooked", r.Hooked);
    v("Events", r.Events);
  }
};

struct WatchSettingsView {
  bool DetectWeb = false;
  std::uint32_t ReleaseAfterMinutes = 0;
  bool ProbeIE = false;
  bool ProbeChrome = false;
  bool ProbeFirefox = false;
  bool ProbeOldEdge = false;
  bool ProbeWhale = false;

  template <class Self, class Visitor>
  static void fields(Self& r, Visitor&& v) {
    v("DetectWeb", r.DetectWeb);
    v("ReleaseAfterMinutes", r.ReleaseAfterMinutes);
    v("ProbeIE", r.ProbeIE);
    v("ProbeChrome", r.ProbeChrome);
    v("ProbeFirefox", r.ProbeFirefox);
    v("ProbeOldEdge", r.ProbeOldEdge);
    v("ProbeWhale", r.ProbeWhale);
  }
};

struct WatchView {
  std::vector<BrowserView> Browsers;
  PassView LastPass;
  LibraryView EventLibrary;
  WindowEventsView WindowEvents;
  WatchSettingsView Settings;

  template <class Self, class Visitor>
  static void fields(Self& r, Visitor&& v) {
    v("Browsers", r.Browsers);
    v("LastPass", r.LastPass);
    v("EventLibrary", r.EventLibrary);
    v("WindowEvents", r.WindowEvents);
    v("Settings", r.Settings);
  }
};

// "both" when the library reported the process and its windows found it, "library" when only
// reported, and "windows" in every other case.
const char* sourceOf(const browserProcess& b) {
  if (b.Reported && b.FoundByWindows) return "both";
  return b.Reported ? "library" : "windows";
}

}  // namespace

HttpReply getWatch(const HttpRequest&, AppContext& ctx) {
  WatchView view;
  const WatchStatus& status = ctx.watchStatus;
  {
    std::lock_guard<std::mutex> lock(ctx.browserLock);
    const auto now = ctx.steadyNow();
    // Built afresh on each call and keyed by site name. It supplies lastSeen and stoppedFromPage,
    // which belong to the site and not to the browser.
    const std::map<std::string, WatchedSite> sites = watchedSites(ctx.watched);
    for (const browserProcess& b : ctx.watched.browsers) {
      BrowserView& browser = view.Browsers.emplace_back();
      browser.ProcessID = b.ProcessID;
      browser.Executable = b.Executable;
      browser.Source = sourceOf(b);
      browser.Windows = b.WindowsAtLastPass;
      for (const DetectedSite& shown : b.DetectSites) {
        const WatchedSite& site = sites.at(shown.name);
        SiteView& seen = browser.Sites.emplace_back();
        seen.Site = shown.name;
        // Clamped at zero, so a lastSeen that lies after now, such as one stamped after now was
        // taken, reads 0 and not a negative count. Example: a difference of -1.2 s truncates to
        // -1, which shows as 0.
        seen.SecondsSinceSeen =
            std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::seconds>(now - site.lastSeen).count());
        seen.StoppedFromPage = site.stoppedFromPage;
      }
    }
    // A default time point means that no pass has run yet, and Time then stays empty.
    if (status.lastPassAt != std::chrono::system_clock::time_point{}) {
      view.LastPass.Time = localTimeText(status.lastPassAt);
    }
    view.LastPass.Microseconds = static_cast<std::int64_t>(status.lastPassMicroseconds);
    view.LastPass.Windows = status.lastPassWindows;
  }
  // Each atomic is loaded on its own, so the four figures may come from slightly different
  // moments.
  view.EventLibrary = {status.libraryLoaded.load(), status.librarySubscribed.load(),
                       static_cast<std::int64_t>(status.libraryReports.load()), status.libraryNotLoaded};
  view.WindowEvents = {status.windowEventsHooked.load(), static_cast<std::int64_t>(status.windowEvents.load())};
  // One copy feeds all seven settings, so they are consistent with one another.
  const zobrinConfig settings = ctx.settingsCopy();
  view.Settings = {settings.DetectWeb,    settings.ReleaseAfterMinutes.value,
                   settings.ProbeIE,      settings.ProbeChrome,
                   settings.ProbeFirefox, settings.ProbeOldEdge,
                   settings.ProbeWhale};
  HttpReply reply;
  reply.body = json::encode(view);
  return reply;
}

#pragma once

// What the watch knows, shared by the console's report routes and the
// detection under the browser lock (see app_context.h). The rules that
// change it live in watch/watched_browsers.h.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// One watched browser: a process that the event library reported as
// started or that the detection found by its windows. The sites it has
// shown are kept with the sites (WatchedSite::shownBy).
struct browserProcess {
  std::uint64_t WndHandle = 0;  // the reported 32-bit handle, widened; 0 for a browser found by its windows
  std::uint32_t ProcessID = 0;
  // When the process was created, once the detection has learnt it; a
  // process under the same id with another time is another process.
  std::uint64_t StartTime = 0;
  // The last detection pass that found one of its windows.
  std::chrono::steady_clock::time_point LastWindowSeen{};
  // Its executable's name, once the window scan has seen it.
  std::string Executable{};
  // Which sources know it: the event library's report, and the window scan
  // at some pass; and how many of its windows the last pass found.
  bool Reported = false;
  bool FoundByWindows = false;
  std::uint32_t WindowsAtLastPass = 0;
  bool operator==(const browserProcess&) const = default;
};

// A watched browser's recording of a site: the browser by its process id
// (one entry of the list each), and the recording's place among all
// recordings, which gives each browser's sites in the order it showed them.
struct SiteSighting {
  std::uint32_t processId = 0;
  std::uint64_t order = 0;
  bool operator==(const SiteSighting&) const = default;
};

// A site that some watched browser has recorded: what was seen of it is
// the site's, whichever window showed it.
struct WatchedSite {
  // The last pass that found its name in the title of a watched window.
  std::chrono::steady_clock::time_point lastSeen{};
  // Its plug-ins were stopped from the page while a window showed it: it
  // is not started again until it has left every window and comes back.
  bool stoppedFromPage = false;
  // The browsers that recorded it; never empty, as a site that no browser
  // records any more is forgotten.
  std::vector<SiteSighting> shownBy;
};

// The watched browsers and the one record of the sites they have shown.
struct WatchedBrowsers {
  std::vector<browserProcess> browsers;
  std::map<std::string, WatchedSite> sites;
  // Counts the recordings, for their order.
  std::uint64_t recordings = 0;
};

// How the watch has fared, for the page. The pass figures are set by the
// detection under the browser lock; the counts and switches may be set
// from any thread.
struct WatchStatus {
  // The last detection pass: when it began, how long it took and how many
  // top-level windows it looked at; no time before the first pass.
  std::chrono::system_clock::time_point lastPassAt{};
  std::uint64_t lastPassMicroseconds = 0;
  std::uint32_t lastPassWindows = 0;

  // The event library: loaded, its subscriptions accepted, and the reports
  // of started and ended browsers that reached the console since start.
  std::atomic<bool> libraryLoaded{false};
  std::atomic<bool> librarySubscribed{false};
  std::atomic<std::uint64_t> libraryReports{0};
  // Why the file beside the executable was not loaded: it is not the
  // program's own library. Empty when it was loaded; set by start-up before
  // any task exists and only read afterwards.
  std::string libraryNotLoaded;
  // The system's announcements of window changes: whether they come, and
  // how many came since start.
  std::atomic<bool> windowEventsHooked{false};
  std::atomic<std::uint64_t> windowEvents{0};
};

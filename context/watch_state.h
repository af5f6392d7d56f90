#pragma once

// What the watch knows, shared by the console's report routes and the
// detection under the browser lock (see app_context.h). The rules that
// change it live in watch/watched_browsers.h.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

// What the detection saw of a site in one watched browser. A site shown
// in several browsers has an entry in each, and they agree: a sight of its
// name in any watched window times each of them, and a stop from the page
// marks each of them.
struct DetectedSite {
  std::string name;
  // The last pass that found its name in the title of a watched window.
  std::chrono::steady_clock::time_point lastSeen{};
  // Its plug-ins were stopped from the page while a window showed it: it
  // is not started again until it has left every window and comes back.
  bool stoppedFromPage = false;
  bool operator==(const DetectedSite&) const = default;
};

// One watched browser: a process that the event library reported as
// started or that the detection found by its windows, and the sites it has
// shown.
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
  // The sites it has shown, in the order they were first seen, each once.
  std::vector<DetectedSite> DetectSites{};
  bool operator==(const browserProcess&) const = default;
};

// A site as the watch as a whole knows it, read from the browsers that
// recorded it when asked (watchedSites in watch/watched_browsers.h): its
// latest sight in any of them, and whether the page stopped it.
struct WatchedSite {
  std::chrono::steady_clock::time_point lastSeen{};
  bool stoppedFromPage = false;
  bool operator==(const WatchedSite&) const = default;
};

// The watched browsers, which hold the one record of the sites they have
// shown.
struct WatchedBrowsers {
  std::vector<browserProcess> browsers;

  // The page stopped (or started) the plug-ins of these sites: marks them
  // in every browser that recorded them (see noteSitesFromPage in
  // watch/watched_browsers.h). The caller holds the browser lock.
  void markFromPage(const std::vector<std::string>& sites, bool stopped) {
    for (browserProcess& browser : browsers) {
      for (DetectedSite& site : browser.DetectSites) {
        for (const std::string& name : sites) {
          if (site.name == name) site.stoppedFromPage = stopped;
        }
      }
    }
  }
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

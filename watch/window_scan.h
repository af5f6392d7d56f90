#pragma once

// The browsers found by their windows: which of the system's visible,
// captioned top-level windows belong to a browser process. A browser's
// window that loses its caption (full screen) stays its window while it
// stays visible, and a window without a caption that covers its monitor
// (a browser started in full screen or kiosk mode) counts as any captioned
// one does. What is known
// of each process (its start time and whether it is a browser) is kept
// from one scan to the next, so that a window of a known process costs no
// look at its executable. Ids are reused, so a process is taken for the one
// of the last scan only while one of the windows it had then is still
// there (a window ends with its process); otherwise its start time is
// asked for again.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "watch/window_events.h"
#include "watch/window_list.h"

struct BrowserWindow {
  std::uint64_t handle = 0;
  std::uint32_t processId = 0;
  std::uint64_t startTime = 0;
  bool operator==(const BrowserWindow&) const = default;
};

class BrowserWindowScan {
 public:
  explicit BrowserWindowScan(WindowList& windows) : windows_(windows) {}

  // The browsers' windows now, in the system's order. One thread scans.
  std::vector<BrowserWindow> scan();

  // How many top-level windows the last scan looked at. The scanning thread.
  std::size_t lastLookedAt() const { return lookedAt_; }

  // When the process was created; nothing once it has ended.
  std::optional<std::uint64_t> processStartTime(std::uint32_t processId) {
    return windows_.processStartTime(processId);
  }

  // The executable's name (such as chrome.exe) of a browser process of the
  // last scan; empty for any other.
  std::string executableOf(std::uint32_t processId) const;

  // Whether a window change may concern a browser: a window of the last
  // scan, or a window shown or renamed by a process not known to be
  // something else. Any thread.
  bool concernsBrowsers(const WindowEvent& event) const;

 private:
  struct ProcessFacts {
    std::uint64_t startTime = 0;
    bool browser = false;
    std::string executable;  // the last element of the image's path, for a browser
  };

  // The steps of a scan, on the scanning thread.
  // The visible top-level windows, those without a caption only where they
  // were a browser's at the last scan or cover their monitor.
  std::vector<TopWindow> listWindows();
  // What the last scan learnt of each process, copied under the lock.
  std::unordered_map<std::uint32_t, ProcessFacts> knownProcesses() const;
  // The processes that still have a window of the last scan: the same
  // process, as a window ends with its process.
  std::unordered_set<std::uint32_t> continuingProcesses(const std::vector<TopWindow>& windows) const;
  // The facts of a process with a window now: those known of it while it
  // continues or keeps its start time, else asked anew; nothing once it
  // has ended.
  std::optional<ProcessFacts> factsOf(std::uint32_t processId,
                                      const std::unordered_map<std::uint32_t, ProcessFacts>& known,
                                      const std::unordered_set<std::uint32_t>& continuing);
  // Keeps this scan's windows and processes for the next scan and for the
  // event source.
  void remember(const std::vector<TopWindow>& windows,
                const std::unordered_map<std::uint32_t, std::optional<ProcessFacts>>& facts,
                const std::vector<BrowserWindow>& found);

  WindowList& windows_;
  // Held briefly, with nothing taken inside: the event source reads the
  // maps from a thread of its own.
  mutable std::mutex mutex_;
  std::unordered_map<std::uint32_t, ProcessFacts> processes_;  // those with windows at the last scan
  std::unordered_map<std::uint64_t, std::uint32_t> browserWindows_;
  std::unordered_map<std::uint64_t, std::uint32_t> lastWindows_;  // every window of the last scan; one thread
  std::size_t lookedAt_ = 0;                                      // one thread
};

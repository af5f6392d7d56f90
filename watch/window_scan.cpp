#include "watch/window_scan.h"

#include <algorithm>

#include "base/ascii.h"
#include "data/file_system.h"

bool isBrowserExecutable(std::string_view imagePath) {
  const std::string name = lastPathElement(imagePath);
  return std::any_of(kBrowserExecutables.begin(), kBrowserExecutables.end(),
                     [&](std::string_view browser) { return equalsIgnoringAsciiCase(name, browser); });
}

std::vector<BrowserWindow> BrowserWindowScan::scan() {
  std::size_t lookedAt = 0;
  std::vector<TopWindow> windows = windows_.visibleTopWindows(lookedAt);
  lookedAt_ = lookedAt;
  // A window without its caption counts only when it was a browser's at
  // the last scan: a browser in full screen stays one. Only this thread
  // writes the map, so it reads it without the lock.
  std::erase_if(windows, [&](const TopWindow& w) {
    if (w.captioned) return false;
    const auto last = browserWindows_.find(w.handle);
    return last == browserWindows_.end() || last->second != w.processId;
  });

  std::unordered_map<std::uint32_t, ProcessFacts> known;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    known = processes_;
  }
  // The processes that still have a window of the last scan.
  std::unordered_map<std::uint32_t, bool> continuing;
  for (const TopWindow& window : windows) {
    const auto last = lastWindows_.find(window.handle);
    if (last != lastWindows_.end() && last->second == window.processId) continuing[window.processId] = true;
  }

  std::unordered_map<std::uint32_t, std::optional<ProcessFacts>> now;
  std::vector<BrowserWindow> found;
  for (const TopWindow& window : windows) {
    auto [facts, first] = now.try_emplace(window.processId);
    if (first) {
      const auto cached = known.find(window.processId);
      if (cached != known.end() && continuing.count(window.processId) != 0) {
        facts->second = cached->second;
      } else if (const std::optional<std::uint64_t> started = windows_.processStartTime(window.processId)) {
        if (cached != known.end() && cached->second.startTime == *started) {
          facts->second = cached->second;
        } else {
          const std::optional<std::string> image = windows_.processImagePath(window.processId);
          const bool browser = image && isBrowserExecutable(*image);
          facts->second = ProcessFacts{*started, browser, browser ? lastPathElement(*image) : ""};
        }
      }
    }
    // A process that ended between the two looks has no windows any more.
    if (facts->second && facts->second->browser) {
      found.push_back({window.handle, window.processId, facts->second->startTime});
    }
  }

  lastWindows_.clear();
  for (const TopWindow& window : windows) lastWindows_.emplace(window.handle, window.processId);

  std::lock_guard<std::mutex> lock(mutex_);
  processes_.clear();
  for (const auto& [processId, facts] : now) {
    if (facts) processes_.emplace(processId, *facts);
  }
  browserWindows_.clear();
  for (const BrowserWindow& window : found) browserWindows_.emplace(window.handle, window.processId);
  return found;
}

std::string BrowserWindowScan::executableOf(std::uint32_t processId) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto facts = processes_.find(processId);
  return facts == processes_.end() ? std::string() : facts->second.executable;
}

bool BrowserWindowScan::concernsBrowsers(const WindowEvent& event) const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (browserWindows_.count(event.handle) != 0) return true;
  if (event.change == WindowChange::destroyed) return false;
  const auto facts = processes_.find(event.processId);
  return facts == processes_.end() || facts->second.browser;
}

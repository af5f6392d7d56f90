#include "watch/window_scan.h"

#include <algorithm>

#include "base/ascii.h"
#include "data/file_system.h"

bool isBrowserExecutable(std::string_view imagePath) {
  const std::string name = lastPathElement(imagePath);
  return std::any_of(kBrowserExecutables.begin(), kBrowserExecutables.end(),
                     [&](std::string_view browser) { return equalsIgnoringAsciiCase(name, browser); });
}

bool coversItsMonitor(const TopWindow& window) {
  const ScreenRect& m = window.monitor;
  const ScreenRect& w = window.rect;
  if (m.right <= m.left || m.bottom <= m.top) return false;
  return w.left <= m.left && w.top <= m.top && w.right >= m.right && w.bottom >= m.bottom;
}

std::vector<BrowserWindow> BrowserWindowScan::scan() {
  const std::vector<TopWindow> windows = listWindows();
  const std::unordered_map<std::uint32_t, ProcessFacts> known = knownProcesses();
  const std::unordered_set<std::uint32_t> continuing = continuingProcesses(windows);

  std::unordered_map<std::uint32_t, std::optional<ProcessFacts>> now;
  std::vector<BrowserWindow> found;
  for (const TopWindow& window : windows) {
    auto [facts, first] = now.try_emplace(window.processId);
    if (first) facts->second = factsOf(window.processId, known, continuing);
    // A process that ended between the two looks has no windows any more.
    if (facts->second && facts->second->browser) {
      found.push_back({window.handle, window.processId, facts->second->startTime});
    }
  }
  remember(windows, now, found);
  return found;
}

std::vector<TopWindow> BrowserWindowScan::listWindows() {
  std::size_t lookedAt = 0;
  std::vector<TopWindow> windows = windows_.visibleTopWindows(lookedAt);
  lookedAt_ = lookedAt;
  // A window without its caption counts when it was a browser's at the
  // last scan (a browser gone full screen stays one), or when it covers its
  // monitor, as a browser started in full screen or kiosk mode does from
  // the first; whether its process is a browser is then asked as for any
  // window. Other captionless windows (splash screens, tool bars, the
  // shell's own) are passed over unlooked at. Only this thread writes the
  // map, so it reads it without the lock.
  std::erase_if(windows, [&](const TopWindow& w) {
    if (w.captioned || coversItsMonitor(w)) return false;
    const auto last = browserWindows_.find(w.handle);
    return last == browserWindows_.end() || last->second != w.processId;
  });
  return windows;
}

std::unordered_map<std::uint32_t, BrowserWindowScan::ProcessFacts> BrowserWindowScan::knownProcesses() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return processes_;
}

std::unordered_set<std::uint32_t> BrowserWindowScan::continuingProcesses(const std::vector<TopWindow>& windows) const {
  std::unordered_set<std::uint32_t> continuing;
  for (const TopWindow& window : windows) {
    const auto last = lastWindows_.find(window.handle);
    if (last != lastWindows_.end() && last->second == window.processId) continuing.insert(window.processId);
  }
  return continuing;
}

std::optional<BrowserWindowScan::ProcessFacts> BrowserWindowScan::factsOf(
    std::uint32_t processId, const std::unordered_map<std::uint32_t, ProcessFacts>& known,
    const std::unordered_set<std::uint32_t>& continuing) {
  const auto cached = known.find(processId);
  if (cached != known.end() && continuing.count(processId) != 0) return cached->second;
  const std::optional<std::uint64_t> started = windows_.processStartTime(processId);
  if (!started) return std::nullopt;
  if (cached != known.end() && cached->second.startTime == *started) return cached->second;
  const std::optional<std::string> image = windows_.processImagePath(processId);
  const bool browser = image && isBrowserExecutable(*image);
  return ProcessFacts{*started, browser, browser ? lastPathElement(*image) : ""};
}

void BrowserWindowScan::remember(const std::vector<TopWindow>& windows,
                                 const std::unordered_map<std::uint32_t, std::optional<ProcessFacts>>& facts,
                                 const std::vector<BrowserWindow>& found) {
  lastWindows_.clear();
  for (const TopWindow& window : windows) lastWindows_.emplace(window.handle, window.processId);

  std::lock_guard<std::mutex> lock(mutex_);
  processes_.clear();
  for (const auto& [processId, known] : facts) {
    if (known) processes_.emplace(processId, *known);
  }
  browserWindows_.clear();
  for (const BrowserWindow& window : found) browserWindows_.emplace(window.handle, window.processId);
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

#pragma once

// The system's windows as the browser watch sees them: the top-level
// windows that are visible, owned by no other window and carry a title
// text, with the process that owns each and whether they have a caption,
// and the few facts about a process that tell a browser from the rest and a
// process from a later one under the same id.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/browsers.h"

// Whether the image runs one of the browsers: the last element of its path
// is one of their file names, without regard to letter case.
bool isBrowserExecutable(std::string_view imagePath);

// A rectangle in the system's screen coordinates; right and bottom lie
// just outside it.
struct ScreenRect {
  std::int32_t left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const ScreenRect&) const = default;
};

struct TopWindow {
  std::uint64_t handle = 0;
  std::uint32_t processId = 0;
  // A browser in full screen takes its caption off.
  bool captioned = true;
  // For a window without a caption: where it lies, and the whole of the
  // monitor that holds most of it (empty when none does). Not read for a
  // captioned one.
  ScreenRect rect;
  ScreenRect monitor;
  bool operator==(const TopWindow&) const = default;
};

// Whether the window covers the whole of its monitor, as a browser started
// in full screen or in kiosk mode does from its first showing.
bool coversItsMonitor(const TopWindow& window);

class WindowList {
 public:
  virtual ~WindowList() = default;
  // The visible top-level windows with a title text, captioned or not, in
  // the system's z-order; each window that the system enumerated counts in
  // `lookedAt`.
  virtual std::vector<TopWindow> visibleTopWindows(std::size_t& lookedAt) = 0;
  // When the process was created, in the system's own units; nothing when
  // it has ended or cannot be opened.
  virtual std::optional<std::uint64_t> processStartTime(std::uint32_t processId) = 0;
  // The full path of the process's executable (UTF-8); nothing when it has
  // ended or cannot be opened.
  virtual std::optional<std::string> processImagePath(std::uint32_t processId) = 0;
};

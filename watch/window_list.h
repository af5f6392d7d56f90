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

struct TopWindow {
  std::uint64_t handle = 0;
  std::uint32_t processId = 0;
  // A browser in full screen takes its caption off.
  bool captioned = true;
  bool operator==(const TopWindow&) const = default;
};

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

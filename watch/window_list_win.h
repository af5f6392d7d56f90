#pragma once

#include "watch/window_list.h"

// The system's top-level windows and processes through user32 and kernel32.
// Windows of this program's own process are listed too: telling browsers
// from the rest is the caller's part, by the executable's path.
class WinWindowList final : public WindowList {
 public:
  std::vector<TopWindow> visibleTopWindows(std::size_t& lookedAt) override;
  std::optional<std::uint64_t> processStartTime(std::uint32_t processId) override;
  std::optional<std::string> processImagePath(std::uint32_t processId) override;
};

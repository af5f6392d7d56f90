#pragma once

// Where the system announces changes of top-level windows, so that the
// detection runs at once instead of at its next second.

#include <cstdint>
#include <functional>

#include "base/error.h"

enum class WindowChange { shown, renamed, destroyed };

struct WindowEvent {
  WindowChange change = WindowChange::shown;
  std::uint64_t handle = 0;
  // The owning process for a shown or renamed window; 0 for a destroyed
  // one, which no longer answers.
  std::uint32_t processId = 0;
};

class WindowEvents {
 public:
  virtual ~WindowEvents() = default;
  // Starts delivering the events of other programs' top-level windows to
  // onEvent, on a thread of the source's own, until the process ends. An
  // error when the system announces nothing.
  virtual Error start(std::function<void(const WindowEvent&)> onEvent) = 0;
};

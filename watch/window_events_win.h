#pragma once

#include "watch/window_events.h"

// The system's window events through out-of-context WinEvent hooks, on a
// thread of their own that pumps their messages. A WinEvent callback has no
// context pointer, so the handler is the process's one: a second start,
// from this or another instance, is refused.
class WinWindowEvents final : public WindowEvents {
 public:
  Error start(std::function<void(const WindowEvent&)> onEvent) override;
};

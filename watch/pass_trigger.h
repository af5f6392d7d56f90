#pragma once

// Wakes the detection task before its next second, when a window of a
// browser may have changed.

#include <chrono>
#include <condition_variable>
#include <mutex>

class PassTrigger {
 public:
  // A burst of changes (a browser making a window shows, names and renames
  // it) is let settle this long, so that it makes one pass.
  explicit PassTrigger(std::chrono::milliseconds settle = std::chrono::milliseconds(30)) : settle_(settle) {}

  // Any thread.
  void wake();

  // Waits until woken or until the time is up; a wake, or one that came
  // since the last wait, ends it after the settling time. Gives whether it
  // was woken.
  bool waitFor(std::chrono::milliseconds longest);

 private:
  const std::chrono::milliseconds settle_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool woken_ = false;
};

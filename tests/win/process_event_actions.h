#pragma once

// Stand-ins for the event library's window look and report that write each
// call down, from whichever thread makes it, and gates that hold the calls
// up until the test opens them.

#include <windows.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "ProcessEventDLL/event_delivery_win.h"
#include "ProcessEventDLL/event_worker.h"
#include "win/unique_handle_win.h"

// Waits give up after a minute, so that a sink that runs the actions inside
// WMI's call fails the test instead of hanging it. No test counts on how
// long anything takes.
constexpr DWORD kHangGuardMs = 60000;

class Gate {
 public:
  void open() { ::SetEvent(event_.get()); }
  // False when it gave up waiting; once it has, it gives up at once, so
  // that a failing test fails within one guard's time.
  bool wait() const {
    if (gaveUp_) return false;
    if (::WaitForSingleObject(event_.get(), kHangGuardMs) == WAIT_OBJECT_0) return true;
    gaveUp_ = true;
    return false;
  }

 private:
  unique_kernel_handle event_{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  mutable std::atomic<bool> gaveUp_{false};
};

class ActionLog {
 public:
  void add(std::string call) {
    const std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back(std::move(call));
    threads_.push_back(::GetCurrentThreadId());
    changed_.notify_all();
  }
  // True once at least `count` calls are written down.
  bool waitFor(std::size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(kHangGuardMs), [&] { return calls_.size() >= count; });
  }
  std::vector<std::string> calls() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
  }
  std::vector<DWORD> threads() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return threads_;
  }
  void clear() {
    const std::lock_guard<std::mutex> lock(mutex_);
    calls_.clear();
    threads_.clear();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> calls_;
  std::vector<DWORD> threads_;
};

inline constexpr std::uintptr_t kFoundWindow = 0x80001234;

// The look finds kFoundWindow for the ids in `withWindow` and nothing for
// the rest. Calls go down as "find PID" and "new PID port P window W" or
// "del PID port P window 0"; each waits at its gate when given one, and a
// call that gave up waiting adds " gave up".
inline DeliveryActions recordingActions(ActionLog& log, std::set<DWORD> withWindow, const Gate* lookGate = nullptr,
                                        const Gate* reportGate = nullptr) {
  return DeliveryActions{[&log, withWindow, lookGate](DWORD processId) -> HWND {
                           log.add("find " + std::to_string(processId));
                           if (lookGate && !lookGate->wait()) log.add("find " + std::to_string(processId) + " gave up");
                           return withWindow.count(processId) ? reinterpret_cast<HWND>(kFoundWindow) : nullptr;
                         },
                         [&log, reportGate](EventKind kind, int port, LONG processId, HWND window) {
                           const std::string call = std::string(kind == EventKind::creation ? "new " : "del ") +
                                                    std::to_string(processId) + " port " + std::to_string(port) +
                                                    " window " +
                                                    std::to_string(reinterpret_cast<std::uintptr_t>(window));
                           log.add(call);
                           if (reportGate && !reportGate->wait()) log.add(call + " gave up");
                         }};
}

// Waits until the worker has handled everything queued before this call:
// it runs its jobs in order, so the job queued last runs last.
inline bool drain(EventWorker& worker) {
  // Shared with the job, which may run after a wait that gave up.
  const auto done = std::make_shared<Gate>();
  return worker.post([done] { done->open(); }) && done->wait();
}

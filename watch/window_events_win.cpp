#include "watch/window_events_win.h"

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <future>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "win/system_error_win.h"
#include "win/unique_handle_win.h"
#include "win/win_text_win.h"

namespace {

using unique_win_event_hook = unique_handle<NullInvalidTraits<HWINEVENTHOOK, &::UnhookWinEvent>>;

// Claimed by the start that installs the hooks. The handler is written
// before the hooks' thread starts and then only read, on that thread: the
// out-of-context callbacks run inside its GetMessageW.
std::atomic<bool> claimed{false};
std::function<void(const WindowEvent&)> handler;

void CALLBACK onWinEvent(HWINEVENTHOOK, DWORD event, HWND window, LONG object, LONG child, DWORD, DWORD) {
  // Events of a window's parts (caret, scroll bars, menus) and of its
  // children's items have other object or child ids.
  if (object != OBJID_WINDOW || child != CHILDID_SELF || window == nullptr) return;
  WindowEvent change;
  change.handle = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(window));
  if (event == EVENT_OBJECT_DESTROY) {
    // The window no longer answers; the core knows its handles.
    change.change = WindowChange::destroyed;
  } else {
    change.change = event == EVENT_OBJECT_SHOW ? WindowChange::shown : WindowChange::renamed;
    // Child windows (controls, a browser's render areas) come and change
    // titles all the time; only top-level windows are browsers' windows.
    if (::GetAncestor(window, GA_PARENT) != ::GetDesktopWindow()) return;
    DWORD processId = 0;
    if (::GetWindowThreadProcessId(window, &processId) == 0) return;
    change.processId = processId;
  }
  // An exception must not unwind through user32's dispatch.
  try {
    handler(change);
  } catch (...) {
  }
}

// One hook per event, not one range: the range from a destroy to a name
// change takes in location changes, one for every move of the cursor.
unique_win_event_hook hook(DWORD event) {
  return unique_win_event_hook(
      ::SetWinEventHook(event, event, nullptr, onWinEvent, 0, 0, WINEVENT_OUTOFCONTEXT | WINEVENT_SKIPOWNPROCESS));
}

void runHooks(std::promise<Error> installed) {
  unique_win_event_hook hooks[] = {hook(EVENT_OBJECT_SHOW), hook(EVENT_OBJECT_NAMECHANGE), hook(EVENT_OBJECT_DESTROY)};
  const DWORD lastError = ::GetLastError();
  bool any = false;
  for (const unique_win_event_hook& h : hooks) any = any || static_cast<bool>(h);
  if (!any) {
    installed.set_value(win32Error("SetWinEventHook", lastError));
    return;
  }
  installed.set_value(Error::none());
  // Nobody posts WM_QUIT to this thread: it pumps until the process ends.
  MSG message;
  while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
}

}  // namespace

Error WinWindowEvents::start(std::function<void(const WindowEvent&)> onEvent) {
  if (!onEvent) return Error::of("window events: no handler");
  if (claimed.exchange(true)) return Error::of("window events: started already");
  handler = std::move(onEvent);
  std::promise<Error> installed;
  std::future<Error> result = installed.get_future();
  try {
    std::thread(runHooks, std::move(installed)).detach();
  } catch (const std::system_error& e) {
    handler = nullptr;
    claimed = false;
    return Error::of(std::string("window events: no thread: ") + e.what());
  }
  Error error = result.get();
  if (error) {
    // The thread has ended without a hook: a later start may try again.
    handler = nullptr;
    claimed = false;
  }
  return error;
}

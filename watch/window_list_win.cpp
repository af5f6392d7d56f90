#include "watch/window_list_win.h"

#include <windows.h>

#include <cstdint>

#include "ProcessEventDLL/browser_window_win.h"
#include "win/unique_handle_win.h"
#include "win/win_text_win.h"

namespace {

struct Search {
  HWND desktop = nullptr;
  std::size_t lookedAt = 0;
  std::vector<TopWindow> found;
};

ScreenRect screenRect(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }

// Where a window without a caption lies and the monitor that holds most of
// it, so that a browser in full screen or kiosk mode is told from a splash
// screen. Neither call sends the window a message. A window that went away
// meanwhile keeps empty rectangles.
void placeOnMonitor(HWND window, TopWindow& found) {
  RECT rect{};
  if (!::GetWindowRect(window, &rect)) return;
  const HMONITOR monitor = ::MonitorFromWindow(window, MONITOR_DEFAULTTONULL);
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  if (!monitor || !::GetMonitorInfoW(monitor, &info)) return;
  found.rect = screenRect(rect);
  found.monitor = screenRect(info.rcMonitor);
}

BOOL CALLBACK takeWindow(HWND window, LPARAM context) {
  Search& search = *reinterpret_cast<Search*>(context);
  ++search.lookedAt;
  // The event library's test, so that both sources agree on what a
  // browser's main window is; a window that lacks only the caption is
  // listed as well, marked, since a browser in full screen takes it off.
  const HWND parent = ::GetParent(window);
  const LONG style = ::GetWindowLongW(window, GWL_STYLE);
  const bool captioned = isBrowserWindowCandidate(parent, search.desktop, style);
  if (!captioned && !isBrowserWindowCandidate(parent, search.desktop, style | WS_CAPTION)) return TRUE;
  // A window without a title text has no title to look for site names
  // in. GetWindowTextW reads another process's caption without sending it
  // a message, so a browser that has stopped answering cannot hold up the
  // scan; GetWindowTextLengthW has no such promise.
  wchar_t first[2];
  if (::GetWindowTextW(window, first, 2) <= 0) return TRUE;
  DWORD processId = 0;
  // 0 when the window went away in the meantime: nothing to list then.
  if (::GetWindowThreadProcessId(window, &processId) == 0) return TRUE;
  TopWindow found{static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(window)), processId, captioned};
  if (!captioned) placeOnMonitor(window, found);
  search.found.push_back(found);
  return TRUE;
}

// A process that has ended still opens while any handle keeps its object,
// and by then its id may name a new process: only a running one counts.
unique_kernel_handle openRunning(std::uint32_t processId) {
  // Pid 0 is the idle process, never a program's.
  if (processId == 0) return unique_kernel_handle();
  unique_kernel_handle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
  DWORD exitCode = 0;
  if (!process || !::GetExitCodeProcess(process.get(), &exitCode) || exitCode != STILL_ACTIVE) {
    return unique_kernel_handle();
  }
  return process;
}

}  // namespace

std::vector<TopWindow> WinWindowList::visibleTopWindows(std::size_t& lookedAt) {
  Search search;
  search.desktop = ::GetDesktopWindow();
  ::EnumWindows(takeWindow, reinterpret_cast<LPARAM>(&search));
  lookedAt = search.lookedAt;
  return std::move(search.found);
}

std::optional<std::uint64_t> WinWindowList::processStartTime(std::uint32_t processId) {
  const unique_kernel_handle process = openRunning(processId);
  if (!process) return std::nullopt;
  FILETIME created{};
  FILETIME exited{};
  FILETIME kernel{};
  FILETIME user{};
  if (!::GetProcessTimes(process.get(), &created, &exited, &kernel, &user)) return std::nullopt;
  return (static_cast<std::uint64_t>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
}

std::optional<std::string> WinWindowList::processImagePath(std::uint32_t processId) {
  const unique_kernel_handle process = openRunning(processId);
  if (!process) return std::nullopt;
  const std::optional<std::wstring> path = readWideText([&](wchar_t* buffer, DWORD size) -> DWORD {
    DWORD length = size;
    if (::QueryFullProcessImageNameW(process.get(), 0, buffer, &length)) return length;
    // A full buffer asks readWideText for a larger one: paths may be longer
    // than MAX_PATH.
    return ::GetLastError() == ERROR_INSUFFICIENT_BUFFER ? size : 0;
  });
  if (!path) return std::nullopt;
  return narrow(*path);
}

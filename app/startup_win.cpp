/*
 * Implements start-up's Windows facilities over Win32 calls. Each method hands its work to one
 * system call or to a helper (the port probe, the event library loader, the tray icon) and turns
 * the result into the optional or Error that the interfaces expect. Text from the system is
 * narrowed on the way out, and paths going in are widened.
 */
#include "app/startup_win.h"

#include <windows.h>

#include "app/port_probe.h"
#include "app/tray_win.h"
#include "watch/event_library.h"
#include "win/system_error_win.h"
#include "win/unique_handle_win.h"
#include "win/win_text_win.h"

std::optional<std::string> WinProcessEnvironment::temporaryDirectory() {
  std::optional<std::wstring> dir = readWideText([](wchar_t* b, DWORD n) { return ::GetTempPathW(n, b); });
  if (!dir) return std::nullopt;
  while (dir->size() > 1 && (dir->back() == L'\\' || dir->back() == L'/')) dir->pop_back();
  return narrow(*dir);
}

std::optional<std::string> WinProcessEnvironment::executablePath() {
  const std::optional<std::wstring> path = readWideText([](wchar_t* b, DWORD n) {
    const DWORD got = ::GetModuleFileNameW(nullptr, b, n);
    return got == n ? n : got;  // a full buffer means the path was cut
  });
  if (!path) return std::nullopt;
  return narrow(*path);
}

std::optional<std::string> WinProcessEnvironment::currentDirectory() {
  const std::optional<std::wstring> dir =
      readWideText([](wchar_t* b, DWORD n) { return ::GetCurrentDirectoryW(n, b); });
  if (!dir) return std::nullopt;
  return narrow(*dir);
}

Error WinProcessEnvironment::setCurrentDirectory(const std::string& dir) {
  return ::SetCurrentDirectoryW(widen(dir).c_str()) ? Error::none() : win32Error("change to " + dir);
}

std::optional<int> WinProcessEnvironment::freeLoopbackPort(std::optional<int> preferred) {
  return probeFreeLoopbackPort(preferred);
}

EventLibraryLoad WinWatchPlatform::initProcessEventDLL(AppContext& ctx, int port, std::string_view carried) {
  return loadEventLibrary(ctx, port, carried);
}

// A standard message box; returns when the user closes it.
void WinDesktopUi::winMsgBox(const std::string& text, const std::string& caption, unsigned style) {
  ::MessageBoxW(nullptr, widen(text).c_str(), widen(caption).c_str(), style);
}

Error WinDesktopUi::createTray() { return tray_.create(); }

Error WinDesktopUi::showTray(const std::string& tooltip, std::vector<TrayMenuItem> items,
                             std::function<void()> closeRoutine, std::function<void()> noTaskbar) {
  return tray_.show(tooltip, std::move(items), std::move(closeRoutine), std::move(noTaskbar));
}

// Runs until GetMessageW returns 0, which it does only for a posted quit message, and that ends
// the loop with no error. A return of -1 is a failure and ends the loop with the system's error.
Error WinDesktopUi::runMessageLoop() {
  MSG msg;
  for (;;) {
    const BOOL got = ::GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0) return Error::none();
    if (got == -1) return win32Error("message loop");
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
}

void WinDesktopUi::removeTrayIcon() { tray_.remove(); }

void WinProcessEnvironment::exitProcess(int status) { ::ExitProcess(static_cast<UINT>(status)); }

/*
 * Finds a process's main window by walking the desktop's top-level windows with FindWindowExW,
 * keeping those the candidate test accepts and returning the first whose owning process matches.
 * FindBrowserWindow repeats the walk up to three times and sleeps 300 ms after each empty one, so
 * a miss costs three walks and 900 ms.
 */
#include "ProcessEventDLL/browser_window_win.h"

namespace {

constexpr int kPasses = 3;
constexpr DWORD kPauseMs = 300;

HWND findInOnePass(DWORD processId) {
  const HWND desktop = ::GetDesktopWindow();
  for (HWND window = ::FindWindowExW(desktop, nullptr, nullptr, nullptr); window;
       window = ::FindWindowExW(desktop, window, nullptr, nullptr)) {
    // GetParent gives the owner of an owned popup, so owned windows drop out here.
    if (!isBrowserWindowCandidate(::GetParent(window), desktop, ::GetWindowLongW(window, GWL_STYLE))) continue;
    DWORD owner = 0;
    ::GetWindowThreadProcessId(window, &owner);
    if (owner == processId) return window;
  }
  return nullptr;
}

}  // namespace

bool isBrowserWindowCandidate(HWND parent, HWND desktop, LONG style) {
  // WS_CAPTION is the two bits WS_BORDER and WS_DLGFRAME, so a style with either one set passes
  // the caption test.
  const DWORD bits = static_cast<DWORD>(style);
  return (parent == desktop || parent == nullptr) && (bits & WS_CAPTION) != 0 && (bits & WS_VISIBLE) != 0;
}

HWND FindBrowserWindow(DWORD processId) {
  for (int pass = 0; pass < kPasses; ++pass) {
    if (const HWND window = findInOnePass(processId)) return window;
    ::Sleep(kPauseMs);
  }
  return nullptr;
}

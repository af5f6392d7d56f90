#include "watch/window_titles_win.h"

#include <windows.h>

#include "win/win_text_win.h"

std::string WinWindowTitles::windowTitle(std::uint64_t handle) {
  if (handle == 0) return {};
  const HWND window = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(handle));
  // Both give 0 for a handle that names no window.
  const int length = ::GetWindowTextLengthW(window);
  if (length <= 0) return {};
  std::wstring title(static_cast<std::size_t>(length) + 1, L'\0');
  const int copied = ::GetWindowTextW(window, title.data(), length + 1);
  // The title may have changed in between; only what was copied counts.
  title.resize(copied > 0 ? static_cast<std::size_t>(copied) : 0);
  return narrow(title);
}

// Drives a running ZOBRIN.exe's tray from outside, as a user would: opens
// its menu with a button release over the icon and chooses an item with
// the keyboard, or answers a message box that it shows; or sends its tray
// window what Explorer and the system send it, and reads whether the shell
// still holds the icon. Prints one JSON object with what it found.
//   zobrin-tray-probe choose POSITION    (1-based, the separator counts)
//   zobrin-tray-probe answer             (presses OK on the first message box)
//   zobrin-tray-probe send MESSAGE [WPARAM]
//       taskbar-created, close (posted, as taskkill without /F does),
//       query-end-session or end-session; then reads the icon
//   zobrin-tray-probe icon HWND          (also for a window that is gone)
#include <windows.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <thread>

#include "app/tray_win.h"
#include "data/json_writer.h"
#include "watch/window_titles_win.h"

namespace {

template <class Find>
auto waitFor(Find find, int milliseconds) -> decltype(find()) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  for (;;) {
    if (auto found = find()) return found;
    if (std::chrono::steady_clock::now() > end) return {};
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

struct MenuSearch {
  DWORD thread;
  HWND found;
};

BOOL CALLBACK findMenuOfThread(HWND hwnd, LPARAM param) {
  auto* search = reinterpret_cast<MenuSearch*>(param);
  wchar_t cls[16] = {};
  ::GetClassNameW(hwnd, cls, 16);
  if (std::wcscmp(cls, L"#32768") == 0 && ::IsWindowVisible(hwnd) &&
      ::GetWindowThreadProcessId(hwnd, nullptr) == search->thread) {
    search->found = hwnd;
    return FALSE;
  }
  return TRUE;
}

BOOL CALLBACK findDialog(HWND hwnd, LPARAM param) {
  wchar_t cls[16] = {};
  ::GetClassNameW(hwnd, cls, 16);
  if (std::wcscmp(cls, L"#32770") == 0 && ::IsWindowVisible(hwnd)) {
    *reinterpret_cast<HWND*>(param) = hwnd;
    return FALSE;
  }
  return TRUE;
}

std::string windowText(HWND hwnd) {
  WinWindowTitles titles;
  return titles.windowTitle(reinterpret_cast<std::uintptr_t>(hwnd));
}

// The longest text among the box's static controls: its message.
BOOL CALLBACK findMessage(HWND child, LPARAM param) {
  wchar_t cls[16] = {};
  ::GetClassNameW(child, cls, 16);
  auto* message = reinterpret_cast<std::string*>(param);
  if (_wcsicmp(cls, L"Static") == 0) {
    std::string text = windowText(child);
    if (text.size() > message->size()) *message = std::move(text);
  }
  return TRUE;
}

int answerMessageBox() {
  HWND box = waitFor(
      [] {
        HWND found = nullptr;
        ::EnumWindows(&findDialog, reinterpret_cast<LPARAM>(&found));
        return found;
      },
      30000);
  if (!box) {
    std::printf("{\"box\":false}\n");
    return 1;
  }
  DWORD pid = 0;
  ::GetWindowThreadProcessId(box, &pid);
  std::string message;
  ::EnumChildWindows(box, &findMessage, reinterpret_cast<LPARAM>(&message));
  std::string out = "{\"box\":true,\"pid\":" + std::to_string(pid) + ",\"caption\":";
  json::writeString(out, windowText(box));
  out += ",\"text\":";
  json::writeString(out, message);
  out += ",\"ok\":";
  out += ::GetDlgItem(box, IDOK) ? "true" : "false";
  out += "}\n";
  std::fputs(out.c_str(), stdout);
  std::fflush(stdout);
  ::PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  return 0;
}

// A change of nothing, which the shell grants only for an icon it holds:
// the icon belongs to the window and its number, whichever process asks.
bool shellHoldsIcon(HWND window) {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = window;
  data.uID = kTrayIconId;
  return ::Shell_NotifyIconW(NIM_MODIFY, &data) != FALSE;
}

int readIcon(const wchar_t* window) {
  HWND hwnd = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(std::wcstoull(window, nullptr, 10)));
  std::printf("{\"icon\":%s}\n", shellHoldsIcon(hwnd) ? "true" : "false");
  return 0;
}

int sendToTray(HWND tray, DWORD pid, const wchar_t* name, WPARAM wParam) {
  UINT message = 0;
  if (std::wcscmp(name, L"taskbar-created") == 0) message = ::RegisterWindowMessageW(L"TaskbarCreated");
  if (std::wcscmp(name, L"close") == 0) message = WM_CLOSE;
  if (std::wcscmp(name, L"query-end-session") == 0) message = WM_QUERYENDSESSION;
  if (std::wcscmp(name, L"end-session") == 0) message = WM_ENDSESSION;
  if (message == 0) {
    std::fprintf(stderr, "unknown message\n");
    return 2;
  }
  bool answered = false;
  DWORD_PTR result = 0;
  if (message == WM_CLOSE) {
    ::PostMessageW(tray, message, 0, 0);
  } else {
    // A window that ends its process while it handles the message gives no
    // answer.
    answered = ::SendMessageTimeoutW(tray, message, wParam, 0, SMTO_ABORTIFHUNG, 10000, &result) != 0;
  }
  std::printf("{\"tray\":true,\"pid\":%lu,\"hwnd\":%llu,\"answered\":%s,\"result\":%llu,\"icon\":%s}\n", pid,
              static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(tray)), answered ? "true" : "false",
              static_cast<unsigned long long>(result), shellHoldsIcon(tray) ? "true" : "false");
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const bool choose = argc == 3 && std::wcscmp(argv[1], L"choose") == 0;
  const bool send = (argc == 3 || argc == 4) && std::wcscmp(argv[1], L"send") == 0;
  if (argc == 2 && std::wcscmp(argv[1], L"answer") == 0) return answerMessageBox();
  if (argc == 3 && std::wcscmp(argv[1], L"icon") == 0) return readIcon(argv[2]);
  if (!choose && !send) {
    std::fprintf(stderr, "usage: zobrin-tray-probe choose POSITION | answer | send MESSAGE [WPARAM] | icon HWND\n");
    return 2;
  }

  HWND tray = waitFor([] { return ::FindWindowW(kTrayWindowClass, nullptr); }, 20000);
  if (!tray) {
    std::printf("{\"tray\":false}\n");
    return 1;
  }
  DWORD pid = 0;
  const DWORD thread = ::GetWindowThreadProcessId(tray, &pid);
  if (send) return sendToTray(tray, pid, argv[2], argc == 4 ? _wtoi(argv[3]) : 0);
  const int position = _wtoi(argv[2]);

  ::PostMessageW(tray, kTrayCallbackMessage, kTrayIconId, WM_RBUTTONUP);
  MenuSearch search{thread, nullptr};
  HWND menu = waitFor(
      [&] {
        search.found = nullptr;
        ::EnumWindows(&findMenuOfThread, reinterpret_cast<LPARAM>(&search));
        return search.found;
      },
      10000);
  if (!menu) {
    std::printf("{\"tray\":true,\"pid\":%lu,\"menu\":false}\n", pid);
    return 1;
  }
  // The separator at position 2 is passed over by the arrow keys.
  const int downs = position > 2 ? position - 1 : position;
  for (int i = 0; i < downs; ++i) ::PostMessageW(menu, WM_KEYDOWN, VK_DOWN, 0);
  ::PostMessageW(menu, WM_KEYDOWN, VK_RETURN, 0);
  std::printf("{\"tray\":true,\"pid\":%lu,\"menu\":true}\n", pid);
  return 0;
}

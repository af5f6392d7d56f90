// Drives a running ZOBRIN.exe's tray from outside, as a user would: opens
// its menu with the mouse or the keyboard on the icon and chooses an item
// with the keyboard, or answers a message box that it shows; or sends its
// tray window what Explorer and the system send it, and reads whether the
// shell still holds the icon; or plays the taskbar itself. Prints one JSON
// object with what it found.
//   zobrin-tray-probe choose POSITION [EVENT]
//       POSITION 1-based, the separator counts; EVENT how the menu is
//       asked for: right (a right-button release, the default), key-select
//       (Enter on the icon) or context-menu (the menu key). Tells where the
//       menu opened ("at"), the cursor and the icon's place that the
//       callback named ("place")
//   zobrin-tray-probe choose-sub POSITION SUBPOSITION [EVENT]
//       as choose, but opens the submenu at POSITION with the Right key,
//       tells its items ("items": each label and whether it is enabled) and
//       chooses the one at SUBPOSITION (1-based); 0 chooses nothing and
//       closes the menu with Escape
//   zobrin-tray-probe answer             (presses OK on the first message box)
//   zobrin-tray-probe send MESSAGE [WPARAM]
//       taskbar-created, close (posted, as taskkill without /F does),
//       query-end-session or end-session; then reads the icon
//   zobrin-tray-probe icon HWND          (also for a window that is gone)
//   zobrin-tray-probe taskbar-state      (whether the session has a taskbar)
//   zobrin-tray-probe taskbar LOG [quiet]
//       a Shell_TrayWnd window that holds icons as Explorer's notification
//       area does and appends each request it gets to LOG, one JSON object
//       a line; it announces itself with TaskbarCreated unless quiet, and
//       runs until it is ended. Prints {"taskbar":HWND} once it is up.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/tray_win.h"
#include "data/json_writer.h"
#include "watch/window_titles_win.h"
#include "win/win_text_win.h"

namespace {

// Where the shell tells the tray's window the icon is, for the keyboard's
// events; away from the cursor, which the probe moves to kCursorPlace.
constexpr POINT kKeyboardPlace{300, 200};
constexpr POINT kCursorPlace{40, 30};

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

// A window makes the session's desktop, and with it Wine's taskbar, if
// there is none yet.
int readTaskbarState() {
  unique_hwnd window(
      ::CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr));
  std::printf("{\"taskbar\":%s}\n", ::FindWindowW(L"Shell_TrayWnd", nullptr) ? "true" : "false");
  return 0;
}

// Wine's Shell_NotifyIconW finds the Shell_TrayWnd window and sends it the
// request as WM_COPYDATA: dwData the NIM_ message, wParam the icon's window,
// and lpData a layout of Wine's own (measured under Wine 8; Explorer on
// Windows takes another), with 32-bit handles and the fields at these
// places.
struct WineNotifyData {
  std::uint32_t window;
  std::uint32_t id;
  std::uint32_t flags;
  std::uint32_t callbackMessage;
  wchar_t tip[128];
  std::uint32_t state;
  std::uint32_t stateMask;
  wchar_t info[256];
  std::uint32_t version;  // or the balloon's time-out
  wchar_t infoTitle[64];
  std::uint32_t infoFlags;
};
static_assert(offsetof(WineNotifyData, tip) == 16 && offsetof(WineNotifyData, info) == 280 &&
              offsetof(WineNotifyData, infoTitle) == 796 && offsetof(WineNotifyData, infoFlags) == 924);

struct PlayedTaskbar {
  FILE* log = nullptr;
  std::set<std::pair<std::uint64_t, std::uint32_t>> icons;
};
PlayedTaskbar* playedTaskbar = nullptr;

std::string boundedText(const wchar_t* text, std::size_t size) {
  return narrow(std::wstring(text, wcsnlen(text, size)));
}

// Answers as Explorer does: an icon is added once, and only an icon it
// holds is changed or removed.
LRESULT CALLBACK taskbarProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != WM_COPYDATA) return ::DefWindowProcW(hwnd, message, wParam, lParam);
  const auto* copy = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
  WineNotifyData data{};
  std::memcpy(&data, copy->lpData, std::min<std::size_t>(copy->cbData, sizeof data));
  const std::pair<std::uint64_t, std::uint32_t> icon{static_cast<std::uint64_t>(wParam), data.id};
  const bool held = playedTaskbar->icons.count(icon) != 0;
  std::string name = "other";
  bool answer = held;
  switch (copy->dwData) {
    case NIM_ADD:
      name = "add";
      answer = !held;
      if (answer) playedTaskbar->icons.insert(icon);
      break;
    case NIM_MODIFY:
      name = "modify";
      break;
    case NIM_DELETE:
      name = "delete";
      playedTaskbar->icons.erase(icon);
      break;
    case NIM_SETVERSION:
      name = "setversion";
      break;
    case NIM_SETFOCUS:
      name = "setfocus";
      break;
  }
  std::string out = "{\"message\":\"" + name + "\",\"window\":" + std::to_string(icon.first) +
                    ",\"id\":" + std::to_string(data.id) + ",\"flags\":" + std::to_string(data.flags) +
                    ",\"version\":" + std::to_string(data.version) + ",\"tip\":";
  json::writeString(out, boundedText(data.tip, 128));
  out += ",\"title\":";
  json::writeString(out, boundedText(data.infoTitle, 64));
  out += ",\"text\":";
  json::writeString(out, boundedText(data.info, 256));
  out += ",\"answer\":";
  out += answer ? "true" : "false";
  out += "}\n";
  std::fputs(out.c_str(), playedTaskbar->log);
  std::fflush(playedTaskbar->log);
  return answer;
}

int playTaskbar(const wchar_t* logPath, bool quiet) {
  PlayedTaskbar taskbar;
  taskbar.log = _wfopen(logPath, L"ab");
  if (!taskbar.log) {
    std::fprintf(stderr, "cannot open the log\n");
    return 2;
  }
  playedTaskbar = &taskbar;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = &taskbarProc;
  wc.hInstance = ::GetModuleHandleW(nullptr);
  wc.lpszClassName = L"Shell_TrayWnd";
  if (!::RegisterClassExW(&wc)) return 2;
  unique_hwnd window(::CreateWindowExW(WS_EX_TOOLWINDOW, L"Shell_TrayWnd", L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                       wc.hInstance, nullptr));
  if (!window) return 2;
  // As Explorer does when it has made its taskbar.
  if (!quiet) ::PostMessageW(HWND_BROADCAST, ::RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
  std::printf("{\"taskbar\":%llu}\n", static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(window.get())));
  std::fflush(stdout);
  MSG msg;
  while (::GetMessageW(&msg, nullptr, 0, 0) > 0) ::DispatchMessageW(&msg);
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

struct MenusSearch {
  DWORD thread;
  std::vector<HWND> found;
};

BOOL CALLBACK findMenusOfThread(HWND hwnd, LPARAM param) {
  auto* search = reinterpret_cast<MenusSearch*>(param);
  wchar_t cls[16] = {};
  ::GetClassNameW(hwnd, cls, 16);
  if (std::wcscmp(cls, L"#32768") == 0 && ::IsWindowVisible(hwnd) &&
      ::GetWindowThreadProcessId(hwnd, nullptr) == search->thread) {
    search->found.push_back(hwnd);
  }
  return TRUE;
}

// The items of the menu that a menu window shows, as JSON; null when the
// window does not give its menu away.
std::string menuItems(HWND window) {
  const auto menu = reinterpret_cast<HMENU>(::SendMessageW(window, MN_GETHMENU, 0, 0));
  const int count = menu ? ::GetMenuItemCount(menu) : -1;
  if (count < 0) return "null";
  std::string out = "[";
  for (int i = 0; i < count; ++i) {
    wchar_t label[256] = {};
    ::GetMenuStringW(menu, static_cast<UINT>(i), label, 256, MF_BYPOSITION);
    const UINT state = ::GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION);
    if (i) out += ",";
    out += "{\"label\":";
    json::writeString(out, narrow(label));
    out += ",\"enabled\":";
    out += (state & (MF_GRAYED | MF_DISABLED)) ? "false" : "true";
    out += "}";
  }
  return out + "]";
}

// The callback's event for the choose command's EVENT; 0 for an unknown one.
UINT menuEvent(const wchar_t* name) {
  if (std::wcscmp(name, L"right") == 0) return WM_RBUTTONUP;
  if (std::wcscmp(name, L"key-select") == 0) return NIN_KEYSELECT;
  if (std::wcscmp(name, L"context-menu") == 0) return WM_CONTEXTMENU;
  return 0;
}

// With the item of a submenu selected in the open menu: opens the submenu
// with the Right key, as a keyboard user does, and chooses in it.
int chooseInSubmenu(HWND tray, DWORD pid, DWORD thread, HWND menu, int subPosition) {
  ::PostMessageW(menu, WM_KEYDOWN, VK_RIGHT, 0);
  MenusSearch search{thread, {}};
  const bool opened = waitFor(
      [&] {
        search.found.clear();
        ::EnumWindows(&findMenusOfThread, reinterpret_cast<LPARAM>(&search));
        return search.found.size() >= 2;
      },
      10000);
  if (!opened) {
    ::PostMessageW(menu, WM_KEYDOWN, VK_ESCAPE, 0);
    std::printf("{\"tray\":true,\"pid\":%lu,\"menu\":true,\"submenu\":false}\n", pid);
    return 1;
  }
  HWND submenu = search.found[0] == menu ? search.found[1] : search.found[0];
  const std::string items = menuItems(submenu);
  // The submenu opens with its first item selected.
  if (subPosition >= 1) {
    for (int i = 1; i < subPosition; ++i) ::PostMessageW(submenu, WM_KEYDOWN, VK_DOWN, 0);
    ::PostMessageW(submenu, WM_KEYDOWN, VK_RETURN, 0);
  } else {
    ::PostMessageW(submenu, WM_KEYDOWN, VK_ESCAPE, 0);
    ::PostMessageW(menu, WM_KEYDOWN, VK_ESCAPE, 0);
  }
  std::printf("{\"tray\":true,\"pid\":%lu,\"hwnd\":%llu,\"menu\":true,\"submenu\":true,\"items\":%s}\n", pid,
              static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(tray)), items.c_str());
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const bool chooseSub = (argc == 4 || argc == 5) && std::wcscmp(argv[1], L"choose-sub") == 0;
  const bool choose = chooseSub || ((argc == 3 || argc == 4) && std::wcscmp(argv[1], L"choose") == 0);
  const bool send = (argc == 3 || argc == 4) && std::wcscmp(argv[1], L"send") == 0;
  const int eventArg = chooseSub ? 4 : 3;
  const UINT event = choose ? menuEvent(argc == eventArg + 1 ? argv[eventArg] : L"right") : 0;
  if (argc == 2 && std::wcscmp(argv[1], L"answer") == 0) return answerMessageBox();
  if (argc == 3 && std::wcscmp(argv[1], L"icon") == 0) return readIcon(argv[2]);
  if (argc == 2 && std::wcscmp(argv[1], L"taskbar-state") == 0) return readTaskbarState();
  if ((argc == 3 || argc == 4) && std::wcscmp(argv[1], L"taskbar") == 0) {
    return playTaskbar(argv[2], argc == 4 && std::wcscmp(argv[3], L"quiet") == 0);
  }
  if ((!choose || event == 0) && !send) {
    std::fprintf(stderr,
                 "usage: zobrin-tray-probe choose POSITION [right|key-select|context-menu] | "
                 "choose-sub POSITION SUBPOSITION [EVENT] | answer | "
                 "send MESSAGE [WPARAM] | icon HWND | taskbar-state | taskbar LOG [quiet]\n");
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

  // As the shell sends it with version 4: the event and the icon in lParam,
  // the icon's place in wParam.
  ::SetCursorPos(kCursorPlace.x, kCursorPlace.y);
  POINT cursor{};
  ::GetCursorPos(&cursor);
  ::PostMessageW(tray, kTrayCallbackMessage, MAKEWPARAM(kKeyboardPlace.x, kKeyboardPlace.y),
                 MAKELPARAM(event, kTrayIconId));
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
  RECT rect{};
  ::GetWindowRect(menu, &rect);
  if (chooseSub) return chooseInSubmenu(tray, pid, thread, menu, _wtoi(argv[3]));
  ::PostMessageW(menu, WM_KEYDOWN, VK_RETURN, 0);
  std::printf(
      "{\"tray\":true,\"pid\":%lu,\"hwnd\":%llu,\"menu\":true,\"at\":[%ld,%ld],\"cursor\":[%ld,%ld],"
      "\"place\":[%ld,%ld]}\n",
      pid, static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(tray)), rect.left, rect.top, cursor.x,
      cursor.y, kKeyboardPlace.x, kKeyboardPlace.y);
  return 0;
}

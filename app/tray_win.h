#pragma once

// The notification-area icon, its hidden owner window and its menu. The
// window is made on the thread that then runs the message loop; the menu's
// handlers run there too. At logon the program can start before Explorer's
// taskbar: the icon is asked for again on a timer of the window, and at
// every announcement of a new taskbar, which also brings it back after
// Explorer restarts.

#include <windows.h>
// shellapi.h needs the types of windows.h.
#include <shellapi.h>

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "app/tray_menu.h"
#include "base/error.h"
#include "win/unique_handle_win.h"

constexpr const wchar_t* kTrayWindowClass = L"ZOBRIN.TrayWindow";
constexpr UINT kTrayCallbackMessage = WM_APP + 1;
constexpr UINT kTrayIconId = 1;
constexpr int kTrayIconResource = 8;

// How long the tray waits at start for a taskbar to take its icon, and how
// often it asks meanwhile; a taskbar that announces itself is asked at once,
// also after the wait.
constexpr std::chrono::milliseconds kTaskbarRetryInterval{2000};
constexpr std::chrono::milliseconds kTaskbarWait{5 * 60 * 1000};
// The balloons that wait for the icon: the newest ones, in order.
constexpr std::size_t kWaitingBalloons = 3;

struct TaskbarWait {
  std::chrono::milliseconds retryInterval = kTaskbarRetryInterval;
  std::chrono::milliseconds wait = kTaskbarWait;
};

class TrayIcon {
 public:
  // How the icon reaches the shell: Shell_NotifyIconW, or a test's recorder
  // around it.
  using NotifyIcon = BOOL(WINAPI*)(DWORD message, NOTIFYICONDATAW* data);

  explicit TrayIcon(NotifyIcon notify = &::Shell_NotifyIconW, TaskbarWait wait = {}) : notify_(notify), wait_(wait) {}
  TrayIcon(const TrayIcon&) = delete;
  TrayIcon& operator=(const TrayIcon&) = delete;
  ~TrayIcon();

  // Registers the window class and makes the hidden owner window.
  Error create();
  // Adds the icon (resource 8 of the executable, else the standard
  // application icon) with its tooltip, and keeps the menu. Without a
  // taskbar yet, it returns at once and the icon comes when one does; after
  // the wait with none, `noTaskbar` runs once on the tray's thread.
  // `closeRoutine` ends the program when the window is asked to close or the
  // session ends; without one, a close request destroys the window as by
  // default. An error only when the window is missing or its timer could
  // not be set.
  Error show(const std::string& tooltip, std::vector<TrayMenuItem> items, std::function<void()> closeRoutine = nullptr,
             std::function<void()> noTaskbar = nullptr);
  // Takes the icon off the notification area; any thread.
  void remove();
  // A balloon on the icon; any thread. Those that come before the icon is
  // shown wait for it, the newest kWaitingBalloons of them.
  void showBalloon(const std::string& title, const std::string& message, bool silent);

  HWND window() const { return window_.get(); }
  // Whether the shell took the icon; any thread.
  bool shown();

 private:
  static LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
  void retryIcon();
  void showMenu(POINT at);
  // The menu of the items, its submenus listed anew; each command's handler
  // is appended to `handlers`, its id being its place there plus one.
  static unique_hmenu buildMenu(const std::vector<TrayMenuItem>& items, std::vector<std::function<void()>>& handlers);
  NOTIFYICONDATAW iconData() const;
  bool addIcon();                                                                         // with mutex_ held
  void sendBalloon(const std::wstring& title, const std::wstring& message, bool silent);  // with mutex_ held

  struct Balloon {
    std::wstring title, message;
    bool silent;
  };

  NotifyIcon notify_;
  TaskbarWait wait_;
  unique_hwnd window_;
  unique_hicon ownIcon_;
  HICON icon_ = nullptr;
  UINT taskbarCreated_ = 0;
  std::vector<TrayMenuItem> items_;
  std::function<void()> closeRoutine_;
  std::function<void()> noTaskbar_;
  std::chrono::steady_clock::time_point waitStart_;
  bool menuOpen_ = false;

  // Guards what other threads touch: the icon's state and the waiting
  // balloons. Recursive, because a call to the shell sends Explorer a message
  // and waits for its answer, and meanwhile the tray's thread handles the
  // messages sent to its own window (TaskbarCreated, the end of the
  // session), whose handlers take the lock again.
  std::recursive_mutex mutex_;
  std::wstring tooltip_;
  bool wanted_ = false;
  bool visible_ = false;
  std::deque<Balloon> pending_;
};

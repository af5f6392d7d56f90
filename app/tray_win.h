#pragma once

// The notification-area icon, its hidden owner window and its menu. The
// window is made on the thread that then runs the message loop; the menu's
// handlers run there too. The icon comes back after Explorer restarts.

#include <windows.h>
// shellapi.h needs the types of windows.h.
#include <shellapi.h>

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/tray_menu.h"
#include "base/error.h"
#include "win/unique_handle_win.h"

constexpr const wchar_t* kTrayWindowClass = L"ZOBRIN.TrayWindow";
constexpr UINT kTrayCallbackMessage = WM_APP + 1;
constexpr UINT kTrayIconId = 1;
constexpr int kTrayIconResource = 8;

class TrayIcon {
 public:
  // How the icon reaches the shell: Shell_NotifyIconW, or a test's recorder
  // around it.
  using NotifyIcon = BOOL(WINAPI*)(DWORD message, NOTIFYICONDATAW* data);

  explicit TrayIcon(NotifyIcon notify = &::Shell_NotifyIconW) : notify_(notify) {}
  TrayIcon(const TrayIcon&) = delete;
  TrayIcon& operator=(const TrayIcon&) = delete;
  ~TrayIcon();

  // Registers the window class and makes the hidden owner window.
  Error create();
  // Adds the icon (resource 8 of the executable, else the standard
  // application icon) with its tooltip, and keeps the menu. `closeRoutine`
  // ends the program when the window is asked to close or the session ends;
  // without one, a close request destroys the window as by default.
  Error show(const std::string& tooltip, std::vector<TrayMenuItem> items, std::function<void()> closeRoutine = nullptr);
  // Takes the icon off the notification area; any thread.
  void remove();
  // A balloon on the icon; any thread. One that comes before the icon is
  // shown waits for it.
  void showBalloon(const std::string& title, const std::string& message, bool silent);

  HWND window() const { return window_.get(); }

 private:
  static LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
  void showMenu();
  NOTIFYICONDATAW iconData() const;
  bool addIcon();                                                                         // with mutex_ held
  void sendBalloon(const std::wstring& title, const std::wstring& message, bool silent);  // with mutex_ held

  struct Balloon {
    std::wstring title, message;
    bool silent;
  };

  NotifyIcon notify_;
  unique_hwnd window_;
  unique_hicon ownIcon_;
  HICON icon_ = nullptr;
  UINT taskbarCreated_ = 0;
  std::vector<TrayMenuItem> items_;
  std::function<void()> closeRoutine_;

  // Guards what other threads touch: the icon's state and the waiting
  // balloon. Recursive, because a call to the shell sends Explorer a message
  // and waits for its answer, and meanwhile the tray's thread handles the
  // messages sent to its own window (TaskbarCreated, the end of the
  // session), whose handlers take the lock again.
  std::recursive_mutex mutex_;
  std::wstring tooltip_;
  bool wanted_ = false;
  bool visible_ = false;
  std::optional<Balloon> pending_;
};

/*
 * Declares the Windows classes behind the start-up interfaces, one each for the process, its
 * rights, the browser watch and the desktop. The watch platform owns its window objects and hands
 * out references to them, while the desktop wraps a tray icon that is owned elsewhere.
 */
#pragma once

// Start-up's facilities on Windows.

#include "app/startup_platform.h"
#include "watch/window_events_win.h"
#include "watch/window_list_win.h"
#include "watch/window_titles_win.h"

// Only declared here, because the desktop keeps just a reference to it and this header uses none
// of its members.
class TrayIcon;

class WinProcessEnvironment final : public ProcessEnvironment {
 public:
  std::optional<std::string> temporaryDirectory() override;
  std::optional<std::string> executablePath() override;
  std::optional<std::string> currentDirectory() override;
  Error setCurrentDirectory(const std::string& dir) override;
  MutexFound takeInstanceMutex() override;  // instance_names_win.cpp
  MutexFound takeInstanceGuard() override;
  std::optional<std::uint32_t> sessionId() override;
  std::optional<int> freeLoopbackPort(std::optional<int> preferred) override;
  [[noreturn]] void exitProcess(int status) override;
};

// The folder's rules and the tokens of this process and of the desktop's
// shell (rights_win.cpp).
class WinProcessRights final : public ProcessRights {
 public:
  std::vector<FolderObject> folderRules(const std::string& dir, const std::vector<std::string>& names) override;
  bool runsAsAnotherUser() override;
};

class WinWatchPlatform final : public WatchPlatform {
 public:
  EventLibraryLoad initProcessEventDLL(AppContext& ctx, int port, std::string_view carried) override;
  WindowTitles& windowTitles() override { return titles_; }
  WindowList& windowList() override { return windows_; }
  WindowEvents& windowEvents() override { return windowEvents_; }

 private:
  // Owned here, so the references that the three accessors return stay valid for as long as this
  // platform lives.
  WinWindowTitles titles_;
  WinWindowList windows_;
  WinWindowEvents windowEvents_;
};

class WinDesktopUi final : public DesktopUi {
 public:
  explicit WinDesktopUi(TrayIcon& tray) : tray_(tray) {}
  void winMsgBox(const std::string& text, const std::string& caption, unsigned style) override;
  Error createTray() override;
  Error showTray(const std::string& tooltip, std::vector<TrayMenuItem> items, std::function<void()> closeRoutine,
                 std::function<void()> noTaskbar) override;
  Error runMessageLoop() override;
  void removeTrayIcon() override;

 private:
  // Not owned: the tray icon must outlive this object, since every tray call goes through it.
  TrayIcon& tray_;
};

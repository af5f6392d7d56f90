#pragma once

#include "app/startup.h"
#include "watch/window_events_win.h"
#include "watch/window_list_win.h"
#include "watch/window_titles_win.h"

class TrayIcon;

class WinStartupPlatform final : public StartupPlatform {
 public:
  explicit WinStartupPlatform(TrayIcon& tray) : tray_(tray) {}

  std::optional<std::string> temporaryDirectory() override;
  std::optional<std::string> executablePath() override;
  std::optional<std::string> currentDirectory() override;
  Error setCurrentDirectory(const std::string& dir) override;
  bool checkMutex() override;
  bool isRegistStartUp() override;
  Error unregistStartUp() override;
  std::optional<int> freeLoopbackPort() override;
  Error initProcessEventDLL(AppContext& ctx, int port) override;
  WindowTitles& windowTitles() override { return titles_; }
  WindowList& windowList() override { return windows_; }
  WindowEvents& windowEvents() override { return windowEvents_; }
  void winMsgBox(const std::string& text, const std::string& caption, unsigned style) override;
  Error createTray() override;
  Error showTray(const std::string& tooltip, std::vector<TrayMenuItem> items) override;
  Error runMessageLoop() override;
  void removeTrayIcon() override;
  [[noreturn]] void exitProcess(int status) override;

 private:
  TrayIcon& tray_;
  WinWindowTitles titles_;
  WinWindowList windows_;
  WinWindowEvents windowEvents_;
};

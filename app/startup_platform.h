#pragma once

// What start-up and the exit routine need of the system, one small
// interface a facility: the Windows build implements those here in
// startup_win.h, the Run value in run_key.h and the logon task in
// logon_task.h; the tests with fakes.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/single_instance.h"
#include "app/tray_menu.h"
#include "base/error.h"
#include "watch/event_library.h"
#include "data/folder_rules.h"

struct AppContext;
class RunKeyRegistration;
class TaskScheduler;
class WindowEvents;
class WindowList;
class WindowTitles;

// The process itself: where it runs from, its single instance, its
// session, the console's port and its end.
class ProcessEnvironment : public InstanceNames {
 public:
  virtual ~ProcessEnvironment() = default;
  virtual std::optional<std::string> temporaryDirectory() = 0;  // without a trailing separator
  virtual std::optional<std::string> executablePath() = 0;
  virtual std::optional<std::string> currentDirectory() = 0;
  virtual Error setCurrentDirectory(const std::string& dir) = 0;
  // The logon session this process runs in; nothing when the system does
  // not say.
  virtual std::optional<std::uint32_t> sessionId() = 0;
  // A loopback port that nothing listens on: `preferred` when it is free,
  // else one that the system picks; nothing when none can be had.
  virtual std::optional<int> freeLoopbackPort(std::optional<int> preferred) = 0;
  [[noreturn]] virtual void exitProcess(int status) = 0;
};

// What the browser watch needs of the system: the event library, and other
// programs' windows, their captions and their changes.
class WatchPlatform {
 public:
  virtual ~WatchPlatform() = default;
  // Loads the event library beside the executable, only when its bytes
  // are `carried`, the executable's own; resolves its entries (setting the
  // context's stop entry) and starts it with the port.
  virtual EventLibraryLoad initProcessEventDLL(AppContext& ctx, int port, std::string_view carried) = 0;
  virtual WindowTitles& windowTitles() = 0;
  virtual WindowList& windowList() = 0;
  virtual WindowEvents& windowEvents() = 0;
};

// Who besides the program can reach what it runs.
class ProcessRights {
 public:
  virtual ~ProcessRights() = default;
  // The rules of the folder `dir` (the object with an empty name) and of
  // each of `names` in it.
  virtual std::vector<FolderObject> folderRules(const std::string& dir, const std::vector<std::string>& names) = 0;
  // True when the program runs as another account than the user of its
  // session: a standard user who gave an administrator's password to start
  // it. False also when that cannot be told.
  virtual bool runsAsAnotherUser() = 0;
};

// The desktop: the tray and the message box.
class DesktopUi {
 public:
  virtual ~DesktopUi() = default;
  virtual void winMsgBox(const std::string& text, const std::string& caption, unsigned style) = 0;
  // The tray: its windows are made on the calling thread, which then runs
  // the message loop and every menu handler.
  virtual Error createTray() = 0;
  // `closeRoutine` is what a request to close the program, or the end of
  // the session, runs on the tray's thread. Without a taskbar yet the icon
  // comes once one appears, and the program runs meanwhile; `noTaskbar`
  // runs on the tray's thread when the wait for it ends with none.
  virtual Error showTray(const std::string& tooltip, std::vector<TrayMenuItem> items,
                         std::function<void()> closeRoutine, std::function<void()> noTaskbar) = 0;
  virtual Error runMessageLoop() = 0;
  // Any thread; nothing when there is no icon.
  virtual void removeTrayIcon() = 0;
};

// The facilities that start-up and the exit routine use. Tasks start
// through the context's launcher.
struct StartupPlatform {
  ProcessEnvironment& process;
  RunKeyRegistration& runKey;
  TaskScheduler& tasks;  // the logon task's
  WatchPlatform& watch;
  DesktopUi& desktop;
  ProcessRights& rights;
};

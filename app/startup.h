#pragma once

// Start-up and the exit routine, over the few system facilities they need.
// The order of the steps is the program's contract with its files and with
// a second instance, so it lives here once for every platform.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/tray_menu.h"
#include "base/error.h"
#include "context/app_context.h"

class FileSystem;
class WindowEvents;
class WindowList;
class WindowTitles;

// The files that the executable carries.
struct EmbeddedDefaults {
  std::string_view eventLibrary;  // ProcessEvent64.dll
  std::string_view config;        // config.json
  std::string_view catalogue;     // zobrin.json
  std::string_view icon;          // zobrin.png
  std::string_view guide;         // 사용법.html
};

constexpr const char* kIconFileName = "zobrin.png";
// The user's guide beside the executable, which the exit routine opens:
// the console ends with the program, the file stays.
constexpr const char* kGuideFileName = "사용법.html";

// The guide's address for the exit routine: the file beside the executable,
// or the console's copy when the executable's folder is unknown.
std::string exitPageAddress(const AppContext& ctx);

// The process itself: where it runs from, its single instance, the
// console's port and its end.
class ProcessEnvironment {
 public:
  virtual ~ProcessEnvironment() = default;
  virtual std::optional<std::string> temporaryDirectory() = 0;  // without a trailing separator
  virtual std::optional<std::string> executablePath() = 0;
  virtual std::optional<std::string> currentDirectory() = 0;
  virtual Error setCurrentDirectory(const std::string& dir) = 0;
  // True when this process may go on as the only instance; the mutex is
  // kept for the life of the process.
  virtual bool checkMutex() = 0;
  virtual std::optional<int> freeLoopbackPort() = 0;
  [[noreturn]] virtual void exitProcess(int status) = 0;
};

// The machine-wide Run key that older versions registered the program in.
class RunKeyRegistration {
 public:
  virtual ~RunKeyRegistration() = default;
  virtual bool isRegistStartUp() = 0;
  virtual Error unregistStartUp() = 0;
};

// What the browser watch needs of the system: the event library, and other
// programs' windows, their captions and their changes.
class WatchPlatform {
 public:
  virtual ~WatchPlatform() = default;
  // Loads the event library, resolves its entries (setting the context's
  // stop entry) and starts it with the port.
  virtual Error initProcessEventDLL(AppContext& ctx, int port) = 0;
  virtual WindowTitles& windowTitles() = 0;
  virtual WindowList& windowList() = 0;
  virtual WindowEvents& windowEvents() = 0;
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
  // the session, runs on the tray's thread.
  virtual Error showTray(const std::string& tooltip, std::vector<TrayMenuItem> items,
                         std::function<void()> closeRoutine) = 0;
  virtual Error runMessageLoop() = 0;
  // Any thread; nothing when there is no icon.
  virtual void removeTrayIcon() = 0;
};

// The facilities that start-up and the exit routine use. Tasks start
// through the context's launcher.
struct StartupPlatform {
  ProcessEnvironment& process;
  RunKeyRegistration& runKey;
  WatchPlatform& watch;
  DesktopUi& desktop;
};

// How an error leaves start-up: a line on the standard output, which a
// program without a console shows nobody unless it is redirected.
void reportStartupError(const Error& error);

Error ExtractEmbedFile(FileSystem& fs, const std::string& directory, const std::string& name, std::string_view data,
                       bool executable);
void fixWorkingDirectory(AppContext& ctx, StartupPlatform& platform, const EmbeddedDefaults& files,
                         const std::string& firstArgument);
Error extractStatic(FileSystem& fs, ProcessEnvironment& process, const EmbeddedDefaults& files);
bool hasDevWebSwitch(const std::vector<std::string>& args);
// The path after the last --console-key-file; nothing without one, or when
// it ends the arguments.
std::optional<std::string> consoleKeyFileArgument(const std::vector<std::string>& args);
// A path that names its folder from the top (C:\..., \\server\..., /...).
bool isAbsolutePath(std::string_view path);
// Makes the console's key into the context; with a key file asked for,
// writes the key there in place of what it held, without a line end, for
// the user's own scripts. `launchDir` is the working directory that the
// program was started in, which a relative path is taken from.
void makeConsoleKey(AppContext& ctx, const std::vector<std::string>& args, const std::optional<std::string>& launchDir);

// The whole start-up; returns the process's exit status when it ends.
int runStartup(AppContext& ctx, StartupPlatform& platform, const EmbeddedDefaults& files,
               const std::vector<std::string>& args);

// The exit routine: opens the guide beside the executable, stops the event
// library and ends the process with status 0 without waiting for any task.
[[noreturn]] void shutdownZOBRIN(AppContext& ctx, StartupPlatform& platform);

// The exit routine without the guide, for when the system or an
// installer closes the program: no browser opens in their midst.
[[noreturn]] void closeZOBRIN(AppContext& ctx, StartupPlatform& platform);

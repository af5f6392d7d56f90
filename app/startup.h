#pragma once

// Start-up and the exit routine, over the few system facilities they need.
// The order of the steps is the program's contract with its files and with
// a second instance, so it lives here once for every platform.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/startup_platform.h"
#include "base/error.h"
#include "context/app_context.h"

class FileSystem;

// The files that the executable carries.
struct EmbeddedDefaults {
  std::string_view eventLibrary;  // ProcessEvent64.dll
  std::string_view config;        // config.json
  std::string_view catalogue;     // zobrin.json
  std::string_view icon;          // zobrin.png
  std::string_view guide;         // 사용법.html
};

constexpr const char* kIconFileName = "zobrin.png";
// The console's port of the last run, beside the executable: taken again
// when it is free, so that a tab left open across a restart still reaches
// the console and tells its user to open the page anew.
constexpr const char* kConsolePortFileName = "zobrin.port";
// The user's guide beside the executable, which the exit routine opens:
// the console ends with the program, the file stays.
constexpr const char* kGuideFileName = "사용법.html";

// The guide's address for the exit routine: the file beside the executable,
// or the console's copy when the executable's folder is unknown.
std::string exitPageAddress(const AppContext& ctx);

// How an error leaves start-up: a line on the standard output, which a
// program without a console shows nobody unless it is redirected.
void reportStartupError(const Error& error);

Error ExtractEmbedFile(FileSystem& fs, const std::string& directory, const std::string& name, std::string_view data,
                       bool executable);
// The executable's folder and name from the path the system gives for it
// (never from the command line, which the starting program writes), and
// the folder as the working directory.
void fixWorkingDirectory(AppContext& ctx, StartupPlatform& platform, const EmbeddedDefaults& files);
Error extractStatic(FileSystem& fs, ProcessEnvironment& process, const EmbeddedDefaults& files);
// Whether programs without administrator rights can change the folder or
// the files the program runs from it; in such a folder start at logon is
// off, and a logon task that runs a program of this folder goes (on a task
// of its own).
void checkFolderRights(AppContext& ctx, StartupPlatform& platform);
// The event library and the guide beside the executable are put back in
// the form that it carries where they differ (never the settings or the
// catalogue, which are the user's); each replacement, and each that could
// not be made, goes to the activity. Nothing without the executable's
// folder.
void renewEmbeddedFiles(AppContext& ctx, const EmbeddedDefaults& files);
bool hasDevWebSwitch(const std::vector<std::string>& args);
// The port that the port file names: decimal digits alone (a line end
// after them aside), 1 to 65535; nothing for anything else.
std::optional<int> readConsolePort(std::string_view text);
// The console's port: the last run's when it is free, else a free one,
// else the built-in one; kept in the port file for the next start.
void chooseConsolePort(AppContext& ctx, ProcessEnvironment& process);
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

// The steps of start-up, in its order.
// The executable's folder as the working directory, the carried files that
// are missing written there, and an older version's Run value removed.
void prepareExecutableFolder(AppContext& ctx, StartupPlatform& platform, const EmbeddedDefaults& files);
// The settings and the catalogue into the context, and the activity's log.
void loadUserFiles(AppContext& ctx);
// The console's key, its port (shown on the standard output) and the
// developer's switch.
void prepareConsole(AppContext& ctx, ProcessEnvironment& process, const std::vector<std::string>& args,
                    const std::optional<std::string>& launchDir);
// What start-up found that the activity tells: the console's port, a
// squatter on the instance's name, a catalogue kept aside.
void recordStartupFindings(AppContext& ctx, const InstanceCheck& instance);
// Loads the event library. False when start-up ends here: the program's
// own library did not load, which the message box says. A library of other
// bytes is not loaded, and the program goes on with the window scan alone.
bool takeEventLibrary(AppContext& ctx, StartupPlatform& platform, const EmbeddedDefaults& files);
// With RunAllStop on, the stop of the whole catalogue on a task of its
// own, which reports its result; otherwise the start-up notice.
void stopOrAnnounce(AppContext& ctx);

// The whole start-up; returns the process's exit status when it ends.
int runStartup(AppContext& ctx, StartupPlatform& platform, const EmbeddedDefaults& files,
               const std::vector<std::string>& args);

// The exit routine: opens the guide beside the executable, stops the event
// library and ends the process with status 0 without waiting for any task.
[[noreturn]] void shutdownZOBRIN(AppContext& ctx, StartupPlatform& platform);

// The exit routine without the guide, for when the system or an
// installer closes the program: no browser opens in their midst.
[[noreturn]] void closeZOBRIN(AppContext& ctx, StartupPlatform& platform);

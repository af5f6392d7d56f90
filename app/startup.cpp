#include "app/startup.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "app/console_server_task.h"
#include "app/logon_task.h"
#include "app/open_web.h"
#include "app/run_key.h"
#include "base/random_key.h"
#include "console/console_key.h"
#include "context/notice_texts.h"
#include "context/notify.h"
#include "control/plug_in_control.h"
#include "data/file_system.h"
#include "data/folder_rules.h"
#include "watch/detect.h"
#include "watch/event_library.h"

Error ExtractEmbedFile(FileSystem& fs, const std::string& directory, const std::string& name, std::string_view data,
                       bool executable) {
  const std::string path = fs.join(directory, name);
  if (fs.isExistFile(path)) return Error::none();
  return fs.createNewFile(path, data, executable);
}

void fixWorkingDirectory(AppContext& ctx, StartupPlatform& platform, const EmbeddedDefaults& files) {
  ProcessEnvironment& process = platform.process;
  if (const std::optional<std::string> temp = process.temporaryDirectory()) {
    ctx.iconPath = ctx.fs.join(*temp, kIconFileName);
    // Written anew at every start; when the old one cannot go, it stays.
    if (ctx.fs.isExistFile(ctx.iconPath)) (void)ctx.fs.removeFile(ctx.iconPath);
    (void)ExtractEmbedFile(ctx.fs, *temp, kIconFileName, files.icon, false);
  }

  const std::optional<std::string> exe = process.executablePath();
  if (!exe) return;
  ctx.exeDir = directoryPart(*exe);
  ctx.exeName = lastPathElement(*exe);

  const std::optional<std::string> cwd = process.currentDirectory();
  if (cwd && *cwd != ctx.exeDir) (void)process.setCurrentDirectory(ctx.exeDir);
}

Error extractStatic(FileSystem& fs, ProcessEnvironment& process, const EmbeddedDefaults& files) {
  const std::optional<std::string> exe = process.executablePath();
  if (!exe) return Error::of("the executable's path is unknown");
  const std::string dir = directoryPart(*exe);
  if (Error e = ExtractEmbedFile(fs, dir, kEventLibraryName, files.eventLibrary, true)) return e;
  if (Error e = ExtractEmbedFile(fs, dir, kConfigFileName, files.config, false)) return e;
  if (Error e = ExtractEmbedFile(fs, dir, kCatalogueFileName, files.catalogue, false)) return e;
  // Last: the program runs without its guide, not without its files.
  return ExtractEmbedFile(fs, dir, kGuideFileName, files.guide, false);
}

namespace {

// The file of `name` beside the executable again in the carried form, when
// it is there in another (an older or newer executable dropped in place of
// this one left it). Written whole beside it and then put in its place, so
// that the name holds the old file or the new one; a folder, a link or a
// device of that name is never followed or replaced, and a file that
// cannot be read or replaced (loaded or held by another program, marked
// read-only) stays as it is.
// `keptInUse`: a file that stays is used as it is (the guide); the event
// library is not, since it would run inside the program (its load checks
// the bytes again).
void renewEmbeddedFile(AppContext& ctx, const std::string& name, std::string_view data, bool executable,
                       bool keptInUse) {
  const std::string path = ctx.fs.join(ctx.exeDir, name);
  if (!ctx.fs.isExistFile(path)) return;
  std::string reason;
  if (!ctx.fs.isPlainFile(path)) {
    reason = "보통 파일이 아닙니다";
  } else if (const std::optional<std::string> bytes = ctx.fs.readFile(path); !bytes) {
    reason = "파일을 읽을 수 없습니다";
  } else if (*bytes == data) {
    return;
  } else if (Error e = ctx.fs.replaceFile(path, data, executable)) {
    reason = e.text();
  } else {
    ctx.activity.record(activityEventOf(activity::FileRenewed{name}));
    return;
  }
  ctx.activity.record(activityEventOf(activity::FileNotRenewed{name, keptInUse, reason}));
}

}  // namespace

void renewEmbeddedFiles(AppContext& ctx, const EmbeddedDefaults& files) {
  if (ctx.exeDir.empty()) return;
  renewEmbeddedFile(ctx, kEventLibraryName, files.eventLibrary, true, false);
  renewEmbeddedFile(ctx, kGuideFileName, files.guide, false, true);
}

void checkFolderRights(AppContext& ctx, StartupPlatform& platform) {
  if (ctx.exeDir.empty()) return;
  ctx.openFolderItems = changeableByOthers(platform.rights.folderRules(
      ctx.exeDir, {ctx.exeName, kConfigFileName, kCatalogueFileName, kEventLibraryName}));
  ctx.runsAsAnotherUser = platform.rights.runsAsAnotherUser();
  if (ctx.openFolderItems.empty()) return;
  ctx.activity.record(activityEventOf(activity::OpenFolder{ctx.openFolderItems}));
  // The settings file keeps what it says: the same folder made safe, or
  // the copy installed, starts at logon again.
  const bool bootRunWasOn = ctx.settings.BootRun;
  if (bootRunWasOn) {
    ctx.settings.BootRun = false;
    ctx.activity.record(activityEventOf(activity::BootRunWithheld{}));
  }
  ctx.startTask(
      [&ctx, &tasks = platform.tasks, bootRunWasOn] { removeLogonTaskOfThisFolder(ctx, tasks, bootRunWasOn); });
}

bool hasDevWebSwitch(const std::vector<std::string>& args) {
  bool on = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--dev-web") on = true;
  }
  return on;
}

std::optional<std::string> consoleKeyFileArgument(const std::vector<std::string>& args) {
  std::optional<std::string> path;
  for (std::size_t i = 1; i + 1 < args.size(); ++i) {
    if (args[i] == "--console-key-file") path = args[++i];
  }
  return path;
}

bool isAbsolutePath(std::string_view path) {
  if (!path.empty() && (path[0] == '\\' || path[0] == '/')) return true;
  return path.size() > 2 && path[1] == ':' && (path[2] == '\\' || path[2] == '/');
}

void makeConsoleKey(AppContext& ctx, const std::vector<std::string>& args,
                    const std::optional<std::string>& launchDir) {
  const std::optional<std::string> key = randomHexKey(kConsoleKeyBytes);
  if (!key) {
    // Without a key the console still serves its files, and nothing else.
    reportStartupError(Error::of("no console key: the system's random source failed"));
    return;
  }
  ctx.consoleKey = *key;
  std::optional<std::string> path = consoleKeyFileArgument(args);
  if (!path || path->empty()) return;
  if (!isAbsolutePath(*path) && launchDir) path = ctx.fs.join(*launchDir, *path);
  // Made anew, for its owner's eyes only: a file or link planted at the
  // name beforehand is not written through.
  if (Error e = ctx.fs.writePrivateFile(*path, ctx.consoleKey)) {
    reportStartupError(Error::of("cannot write the console key file " + *path + ": " + e.text()));
  }
}

std::optional<int> readConsolePort(std::string_view text) {
  if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
  if (text.empty() || text.size() > 5) return std::nullopt;
  int port = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    port = port * 10 + (c - '0');
  }
  if (port < 1 || port > 65535) return std::nullopt;
  return port;
}

void chooseConsolePort(AppContext& ctx, ProcessEnvironment& process) {
  std::optional<int> last;
  if (!ctx.exeDir.empty()) {
    if (const std::optional<std::string> text = ctx.fs.readFile(kConsolePortFileName)) last = readConsolePort(*text);
  }
  const std::optional<int> port = process.freeLoopbackPort(last);
  if (!port) return;
  ctx.consolePort = *port;
  if (ctx.exeDir.empty() || port == last) return;
  // A port file that cannot be written costs only the next start's choice.
  (void)ctx.fs.replaceFile(kConsolePortFileName, std::to_string(*port) + "\n", false);
}

void prepareExecutableFolder(AppContext& ctx, StartupPlatform& platform, const EmbeddedDefaults& files) {
  fixWorkingDirectory(ctx, platform, files);
  (void)extractStatic(ctx.fs, platform.process, files);
  if (platform.runKey.isRegistStartUp()) (void)platform.runKey.unregistStartUp();
}

void loadUserFiles(AppContext& ctx) {
  // No task runs yet, so neither load takes its lock.
  ctx.settings = loadConfig(ctx.fs);
  ctx.catalogue.Targets = ctx.catalogueFile.loadTargetData();
  // Beside the executable, as the other files; with its folder unknown the
  // program writes no file of its own, and the activity stays in memory,
  // for the page.
  if (!ctx.exeDir.empty()) ctx.activity.writeTo(ctx.fs, kActivityLogFileName);
}

void prepareConsole(AppContext& ctx, ProcessEnvironment& process, const std::vector<std::string>& args,
                    const std::optional<std::string>& launchDir) {
  ctx.devWebMode = hasDevWebSwitch(args);
  makeConsoleKey(ctx, args, launchDir);
  chooseConsolePort(ctx, process);
  std::printf("console port %d\n", ctx.consolePort);
  std::fflush(stdout);
}

void recordStartupFindings(AppContext& ctx, const InstanceCheck& instance) {
  ctx.activity.record(activityEventOf(activity::ConsolePort{ctx.consolePort}));
  // A squatter on the instance's name does not silence the program: it
  // runs, and says why it did not leave.
  if (instance.squatter) ctx.activity.record(activityEventOf(*instance.squatter));
  if (ctx.catalogueFile.keepsAside()) {
    ctx.activity.record(activityEventOf(activity::CatalogueKeptAside{kCatalogueFileName}));
  }
}

bool takeEventLibrary(AppContext& ctx, StartupPlatform& platform, const EmbeddedDefaults& files) {
  const EventLibraryLoad library = platform.watch.initProcessEventDLL(ctx, ctx.consolePort, files.eventLibrary);
  if (library.outcome == EventLibraryLoad::Outcome::failed) {
    ctx.activity.record(activityEventOf(activity::EventLibraryFailed{library.reason}));
    ctx.activity.finish(kActivityExitWait);
    platform.desktop.winMsgBox("ProcessEvent.dll 을 로드할 수 없습니다.", "::알림::", 0);
    return false;
  }
  if (library.outcome == EventLibraryLoad::Outcome::notOurs) {
    // Another program's code is never run inside this one; the browsers
    // are still found by their windows.
    ctx.watchStatus.libraryNotLoaded = library.reason;
    ctx.activity.record(activityEventOf(activity::EventLibraryNotLoaded{kEventLibraryName, library.reason}));
  }
  return true;
}

namespace {

void bindProgramRoutines(AppContext& ctx, StartupPlatform& platform) {
  ctx.exitProgram = [&ctx, &platform] { shutdownZOBRIN(ctx, platform); };
  ctx.bootRunChanged = [&ctx, &tasks = platform.tasks](bool on) { applyBootRun(ctx, tasks, on); };
}

// Without a console the program goes on: tray, detection and settings.
void startConsole(AppContext& ctx) {
  ctx.startTask([&ctx] {
    if (Error e = runConsoleServer(ctx, kConsoleAddress, ctx.consolePort)) reportStartupError(e);
  });
}

void startWatch(AppContext& ctx, WatchPlatform& system) {
  ctx.startTask([&ctx, &system] {
    // Kept on the task's own stack, which lives as long as the process.
    BrowserWatch watch(system.windowTitles(), system.windowList());
    detectSiteProc(ctx, watch, system.windowEvents());
  });
}

void renewLogonTaskIfOn(AppContext& ctx, TaskScheduler& tasks) {
  if (ctx.settings.BootRun) ctx.startTask([&ctx, &tasks] { renewLogonTask(ctx, tasks); });
}

// The tray's icon and menu, then the message loop until the program ends.
void runTray(AppContext& ctx, StartupPlatform& platform) {
  DesktopUi& desktop = platform.desktop;
  if (desktop.createTray()) shutdownZOBRIN(ctx, platform);
  // At logon the taskbar may come late, or not at all: the program goes on
  // either way, and the page that opened at start still reaches it. The
  // five minutes are the tray's wait (kTaskbarWait in tray_win.h).
  const auto noTaskbar = [&ctx] {
    ctx.activity.record(activityEventOf(activity::TaskbarMissing{}));
  };
  const auto close = [&] { closeZOBRIN(ctx, platform); };
  if (Error e = desktop.showTray(kTrayTooltip, trayMenuItems(ctx, [&] { shutdownZOBRIN(ctx, platform); }), close,
                                 noTaskbar)) {
    reportStartupError(e);
  }

  if (Error e = desktop.runMessageLoop()) reportStartupError(e);
}

}  // namespace

void stopOrAnnounce(AppContext& ctx) {
  if (!ctx.settings.RunAllStop) {
    toastMessage(ctx, notice::startedTitle, notice::startedText);
    return;
  }
  // The stop reports its own result in place of the start-up notice.
  ctx.startTask([&ctx] {
    std::lock_guard<std::mutex> lock(ctx.catalogueLock);
    processSvcStop(ctx, catalogueEntries(ctx.catalogue),
                   activityEvent(cause::startUpStop, siteNamesOf(catalogueEntries(ctx.catalogue))));
  });
}

int runStartup(AppContext& ctx, StartupPlatform& platform, const EmbeddedDefaults& files,
               const std::vector<std::string>& args) {
  // Before start-up moves to the executable's folder.
  const std::optional<std::string> launchDir = platform.process.currentDirectory();
  prepareExecutableFolder(ctx, platform, files);

  const InstanceCheck instance = checkInstance(platform.process);
  if (!instance.goOn) return 0;
  ctx.sessionId = platform.process.sessionId();

  loadUserFiles(ctx);
  // After the instance check, which a second start that leaves at once
  // fails: the key file holds the key of the program that serves.
  prepareConsole(ctx, platform.process, args, launchDir);
  recordStartupFindings(ctx, instance);
  // Before the console serves the settings and before the logon task's
  // renewal reads them.
  checkFolderRights(ctx, platform);
  // Only the instance that goes on: a second start leaves the files of the
  // one that runs alone.
  renewEmbeddedFiles(ctx, files);
  if (!takeEventLibrary(ctx, platform, files)) return 0;

  bindProgramRoutines(ctx, platform);
  startConsole(ctx);
  startWatch(ctx, platform.watch);
  stopOrAnnounce(ctx);
  renewLogonTaskIfOn(ctx, platform.tasks);
  runTray(ctx, platform);
  return 0;
}

void reportStartupError(const Error& error) {
  std::printf("%s\n", error.text().c_str());
  std::fflush(stdout);
}

std::string exitPageAddress(const AppContext& ctx) {
  if (ctx.exeDir.empty()) return guidePageAddress(ctx.consolePort);
  return fileAddress(ctx.fs.join(ctx.exeDir, kGuideFileName));
}

void shutdownZOBRIN(AppContext& ctx, StartupPlatform& platform) {
  openWeb(ctx, exitPageAddress(ctx));
  closeZOBRIN(ctx, platform);
}

void closeZOBRIN(AppContext& ctx, StartupPlatform& platform) {
  ctx.activity.record(activityEvent(cause::exitProgram));
  ctx.activity.finish(kActivityExitWait);
  if (ctx.destroyProcessEvent) ctx.destroyProcessEvent();
  platform.desktop.removeTrayIcon();
  platform.process.exitProcess(0);
  std::abort();  // exitProcess does not return
}

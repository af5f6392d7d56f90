// Start-up's order of steps and its files, against a recording platform and
// files in memory.
#include "app/startup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "app/logon_task.h"
#include "app/open_web.h"
#include "app/run_key.h"
#include "embedded/embed_all.h"
#include "tests/native/fake_inventory.h"
#include "tests/native/fake_task_scheduler.h"
#include "tests/native/fakes.h"
#include "tests/native/memory_fs.h"

namespace {

// Thrown by FakePlatform::exitProcess so that an exit unwinds out of start-up instead of ending
// the test binary; tests catch it to read the status and to prove nothing after the exit ran.
struct ExitCalled {
  // The status that exitProcess was given; every exit path tested here expects 0.
  int status;
};

// One object serves as every platform interface start-up asks for, so a single `log` records the
// whole order of steps; the public fields decide what each call answers, and the file reads of the
// library check go to the same MemoryFileSystem the code under test writes to.
class FakePlatform final : public ProcessEnvironment,
                           public RunKeyRegistration,
                           public WatchPlatform,
                           public DesktopUi,
                           public ProcessRights {
 public:
  // Only a reference is kept, so the file system must outlive the fake; the fixture declares `fs`
  // before `platform` for that reason.
  explicit FakePlatform(MemoryFileSystem& fs) : fs_(fs) {}

  // The scheduler fake here, and the fixture's runner and notifier, push into this same vector, so
  // their steps interleave with the platform's in true order.
  std::vector<std::string> log;
  std::optional<std::string> tempDir = "/tmp/user";
  // Its folder, "/app", becomes the context's executable folder; resetting it to nullopt gives the
  // start with no known folder.
  std::optional<std::string> exePath = "/app/ZOBRIN.exe";
  // When true, takeInstanceMutex answers `ours` whatever `mutexName` holds, standing for a running
  // instance.
  bool otherInstance = false;
  MutexFound mutexName = MutexFound::none;  // what the instance's name holds when no other instance runs
  // Returned unchanged by takeInstanceGuard; the instance tests pair it with `mutexName` case by
  // case.
  MutexFound guard = MutexFound::none;
  std::optional<std::uint32_t> session = 3;
  bool registered = false;
  // Handed out when no preferred port is asked for or the preferred one is taken; resetting it
  // makes freeLoopbackPort give nothing, which start-up answers with its built-in port 30111.
  std::optional<int> port = 40404;
  std::optional<int> preferredPort;  // what the last start asked for
  std::set<int> takenPorts;           // listened on by some other program
  // When set, the library load fails with this text before any byte check, which is the one
  // library outcome that ends start-up.
  Error dllError;
  // The port the library load was given; tests check it equals the console port.
  int initPort = 0;
  // The library file's content at the moment of loading, empty when it cannot be read; it shows
  // whether a renewal happened before the load.
  std::string libraryAtLoad;
  // Caption, text and style joined by "|", so one string comparison checks all three.
  std::string msgBox;
  // A default-constructed Error stands for success; tests set one of these to make the tray, its
  // showing or the message loop fail.
  Error trayError, showError, loopError;
  std::string tooltip;
  std::vector<TrayMenuItem> menu;
  // The close and no-taskbar callbacks start-up handed to showTray, kept so a test can run them
  // after start-up has returned.
  std::function<void()> closeRoutine;
  std::function<void()> noTaskbar;
  // Given the shared log, so scheduler steps land between the platform's own.
  FakeTaskScheduler scheduler{&log};
  // The names whose rules let users change them; the rest are as an
  // install leaves them.
  std::set<std::string> openNames;
  bool anotherUser = false;
  // The directory first, then each non-empty name asked about, in the order start-up asked.
  std::vector<std::string> rulesAskedFor;

  // Answers one object for the folder itself and one per name. Each object has the same owner and
  // three base entries; a name listed in `openNames`, with the folder looked up as ".", gets one
  // more entry, and that extra entry is what makes start-up treat the item as changeable by
  // others.
  std::vector<FolderObject> folderRules(const std::string& dir, const std::vector<std::string>& names) override {
    rulesAskedFor = {dir};
    std::vector<FolderObject> objects;
    // The empty name stands for the folder, so its object comes first; it is not pushed to
    // `rulesAskedFor` because `dir` already is.
    std::vector<std::string> all{""};
    all.insert(all.end(), names.begin(), names.end());
    for (const std::string& name : all) {
      if (!name.empty()) rulesAskedFor.push_back(name);
      std::vector<AccessEntry> entries{{"S-1-5-32-544", 0x1f01ff}, {"S-1-5-18", 0x1f01ff}, {"S-1-5-32-545", 0x1200a9}};
      if (openNames.count(name.empty() ? "." : name)) entries.push_back({"S-1-5-32-545", 0x1301bf});
      objects.push_back({name, true, ObjectRules{"S-1-5-32-544", entries}});
    }
    return objects;
  }
  bool runsAsAnotherUser() override { return anotherUser; }

  std::optional<std::string> temporaryDirectory() override { return tempDir; }
  std::optional<std::string> executablePath() override { return exePath; }
  std::optional<std::string> currentDirectory() override { return fs_.cwd; }
  Error setCurrentDirectory(const std::string& dir) override {
    log.push_back("chdir " + dir);
    fs_.cwd = dir;
    return Error::none();
  }
  // `otherInstance` takes precedence, so a test can mark a running instance without touching
  // `mutexName`.
  MutexFound takeInstanceMutex() override {
    log.push_back("mutex");
    return otherInstance ? MutexFound::ours : mutexName;
  }
  MutexFound takeInstanceGuard() override {
    log.push_back("guard");
    return guard;
  }
  std::optional<std::uint32_t> sessionId() override { return session; }
  bool isRegistStartUp() override {
    log.push_back("run key?");
    return registered;
  }
  Error unregistStartUp() override {
    log.push_back("run key removed");
    registered = false;
    return Error::none();
  }
  // Records what was asked for, then gives the preferred port unless it is in `takenPorts`;
  // otherwise the fallback. Example: preferred 40500 with takenPorts {40500} returns 40404.
  std::optional<int> freeLoopbackPort(std::optional<int> preferred) override {
    log.push_back("port");
    preferredPort = preferred;
    if (preferred && !takenPorts.count(*preferred)) return preferred;
    return port;
  }
  // As the Windows loader: only the carried bytes are loaded.
  EventLibraryLoad initProcessEventDLL(AppContext& ctx, int p, std::string_view carried) override {
    log.push_back("event library");
    // The file is read before any check, so `libraryAtLoad` is set even when the load then fails
    // or refuses.
    const std::optional<std::string> bytes = fs_.readFile("/app/ProcessEvent64.dll");
    libraryAtLoad = bytes.value_or("");
    initPort = p;
    // The checks run in this order: loader failure, unreadable bytes, a link, bytes other than the
    // carried ones; the first that holds decides the outcome.
    if (dllError) return EventLibraryLoad::failedWith(dllError.text());
    if (!bytes) return EventLibraryLoad::notOursBecause(library_reason::unreadable);
    // A link is refused even when the bytes it leads to match the carried ones.
    if (fs_.links.count("/app/ProcessEvent64.dll")) return EventLibraryLoad::notOursBecause(library_reason::notAFile);
    if (*bytes != carried) return EventLibraryLoad::notOursBecause(library_reason::otherBytes);
    // Only a successful load sets the stop routine; tests read an empty `destroyProcessEvent` as
    // "not loaded", and the exit routine's "event library stopped" step comes from here.
    ctx.destroyProcessEvent = [this] { log.push_back("event library stopped"); };
    return EventLibraryLoad::loadedOk();
  }
  FakeWindowTitles titles;
  FakeWindowList windows;
  FakeWindowEvents windowChanges;
  // The window fakes are members, so the references returned stay valid as long as the platform
  // does.
  WindowTitles& windowTitles() override { return titles; }
  WindowList& windowList() override { return windows; }
  WindowEvents& windowEvents() override { return windowChanges; }
  void winMsgBox(const std::string& text, const std::string& caption, unsigned style) override {
    log.push_back("message box");
    msgBox = caption + "|" + text + "|" + std::to_string(style);
  }
  Error createTray() override {
    log.push_back("tray");
    return trayError;
  }
  Error showTray(const std::string& tip, std::vector<TrayMenuItem> items, std::function<void()> close,
                 std::function<void()> none) override {
    log.push_back("tray shown");
    tooltip = tip;
    menu = std::move(items);
    closeRoutine = std::move(close);
    noTaskbar = std::move(none);
    return showError;
  }
  Error runMessageLoop() override {
    log.push_back("message loop");
    return loopError;
  }
  void removeTrayIcon() override { log.push_back("tray removed"); }
  // Tasks are only stored, never run; a test runs one by calling it by index, in the order
  // start-up queued them.
  std::vector<std::function<void()>> tasks;
  // Not an override: the fixture's `ctx.startTask` forwards here, so every task queued through the
  // context is logged and kept.
  void startTask(std::function<void()> task) {
    log.push_back("task");
    tasks.push_back(std::move(task));
  }
  // Logging comes before the throw, so "exit N" is always the last step recorded and nothing after
  // the exit call runs.
  void exitProcess(int status) override {
    log.push_back("exit " + std::to_string(status));
    throw ExitCalled{status};
  }

 private:
  MemoryFileSystem& fs_;
};

// Members are built in declaration order: `fs`, then `platform` that holds it, `facilities` that
// holds `platform`, the other fakes, then `ctx` that holds them all; moving a member above one it
// depends on would hand out references to unbuilt objects.
class StartupTest : public ::testing::Test {
 protected:
  // The working directory starts at "/work", away from "/app", so a start with a known executable
  // logs "chdir /app" first.
  StartupTest() {
    fs.directories = {"/", "/app", "/tmp/user", "/work"};
    fs.cwd = "/work";
    // Every task start-up makes goes through the context's launcher.
    ctx.startTask = [this](std::function<void()> task) { platform.startTask(std::move(task)); };
  }
  // The start-up, and then the end of the activity log's writing, which
  // runs on a thread of its own: what it wrote is there to look at, and
  // nothing writes while the test looks. (An exit ends it by itself.)
  int start(std::vector<std::string> args = {"ZOBRIN.exe"}) {
    // Runs the whole start-up on this thread; with the fake message loop returning at once, it
    // comes back with the exit status.
    const int status = runStartup(ctx, facilities, defaults, args);
    // Waits up to five seconds for the log writer thread to finish.
    ctx.activity.finish(std::chrono::seconds(5));
    return status;
  }

  MemoryFileSystem fs;
  FakePlatform platform{fs};
  // The same fake fills five of the six slots; the third is its scheduler.
  StartupPlatform facilities{platform, platform, platform.scheduler, platform, platform, platform};
  FakeRunner runner{&platform.log};
  FakeNotifier notifier{&platform.log};
  FakeWmi wmi;
  FakeInstalledPrograms installed;
  AppContext ctx{fs, runner, notifier, wmi, installed};
  // The carried library bytes are the string "MZ-library": writes of the library and the loader's
  // byte comparison both use it.
  const EmbeddedDefaults defaults{"MZ-library", embedded::defaultConfig(), embedded::defaultCatalogue(),
                                  embedded::icon(), embedded::guide()};
};

// Nothing exists beside the executable, so every file is written, the defaults are read back from
// those files, and the full step order is compared.
TEST_F(StartupTest, FirstStartWritesTheFilesThenRunsInOrder) {
  // The path in the arguments plays no part: the folder and name come from `executablePath`.
  EXPECT_EQ(start({"C:\\somewhere\\ZOBRIN.exe"}), 0);
  EXPECT_EQ(fs.files["/app/ProcessEvent64.dll"], "MZ-library");
  EXPECT_TRUE(fs.executable["/app/ProcessEvent64.dll"]);
  EXPECT_EQ(fs.files["/app/config.json"], embedded::defaultConfig());
  EXPECT_FALSE(fs.executable["/app/config.json"]);
  EXPECT_EQ(fs.files["/app/zobrin.json"], embedded::defaultCatalogue());
  EXPECT_EQ(fs.files["/app/사용법.html"], embedded::guide());
  EXPECT_FALSE(fs.executable["/app/사용법.html"]);
  EXPECT_EQ(fs.files["/tmp/user/zobrin.png"], embedded::icon());
  EXPECT_EQ(ctx.iconPath, "/tmp/user/zobrin.png");
  EXPECT_EQ(ctx.exeDir, "/app");
  EXPECT_EQ(ctx.exeName, "ZOBRIN.exe");

  // The written defaults are what is in force.
  EXPECT_TRUE(ctx.settings.RunAllStop && ctx.settings.DetectWeb && ctx.settings.ProbeWhale);
  ASSERT_TRUE(ctx.catalogue.Targets);
  // The default catalogue as carried is expected to hold 43 targets.
  EXPECT_EQ(ctx.catalogue.Targets->size(), 43u);
  EXPECT_EQ(ctx.consolePort, 40404);
  EXPECT_EQ(platform.initPort, 40404);

  // The console's task, the detection task, then (RunAllStop is on in the
  // default settings) the stop task in place of the start-up notification.
  EXPECT_EQ(platform.log, (std::vector<std::string>{"chdir /app", "run key?", "mutex", "guard", "port", "event library", "task",
                                                    "task", "task", "tray", "tray shown", "message loop"}));
  EXPECT_EQ(platform.tooltip, "하로비");
}

// A second instance still writes the icon anew, keeps an existing settings file, writes missing
// files and removes a registered run key, then stops right after the instance check: no guard, no
// port, nothing loaded.
TEST_F(StartupTest, SecondInstancePreparesThenLeavesSilently) {
  fs.files["/tmp/user/zobrin.png"] = "old icon";
  fs.files["/app/config.json"] = "{}";
  platform.otherInstance = true;
  platform.registered = true;
  EXPECT_EQ(start(), 0);
  EXPECT_EQ(fs.files["/tmp/user/zobrin.png"], embedded::icon()) << "the icon is written anew";
  EXPECT_EQ(fs.files["/app/config.json"], "{}");
  EXPECT_TRUE(fs.files.count("/app/zobrin.json")) << "missing files are written";
  EXPECT_EQ(platform.log, (std::vector<std::string>{"chdir /app", "run key?", "run key removed", "mutex"}));
  EXPECT_FALSE(ctx.catalogue.Targets) << "nothing was loaded";
}

// A name that did not exist is `none` whatever its owner; one that existed is `ours` only with the
// administrators or system owner, and any other owner, unreadable included, is a squatter.
TEST(InstanceMutex, OnlyAnObjectOfAdministratorsOrSystemIsOurs) {
  const struct {
    bool existed;
    ObjectOwner owner;
    MutexFound found;
  } cases[] = {
      {false, ObjectOwner::other, MutexFound::none},
      {false, ObjectOwner::unreadable, MutexFound::none},
      {true, ObjectOwner::administrators, MutexFound::ours},
      {true, ObjectOwner::system, MutexFound::ours},
      {true, ObjectOwner::other, MutexFound::squatter},
      // Refused or of another kind: 하로비's own always lets Administrators in.
      {true, ObjectOwner::unreadable, MutexFound::squatter},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(mutexFound(c.existed, c.owner), c.found) << c.existed << " " << static_cast<int>(c.owner);
  }
}

// The instance test over what the two names hold: only a real running
// 하로비, under the name or beside a squatter under the guard, makes a
// start leave; a squatter is named in the activity of the start that runs.
TEST_F(StartupTest, ASquatterOnTheInstanceNameDoesNotSilenceTheProgram) {
  // `steps` keeps only the instance and port steps: the guard is asked only when the name is not
  // `ours`, and "port" shows the start went on.
  const struct {
    MutexFound name, guard;
    bool runs;
    std::vector<std::string> steps;
    const char* notice;  // a part of the activity's text; null for none
  } cases[] = {
      {MutexFound::none, MutexFound::none, true, {"mutex", "guard", "port"}, nullptr},
      {MutexFound::ours, MutexFound::none, false, {"mutex"}, nullptr},
      // One that ran beside a squatter that has gone since holds the guard.
      {MutexFound::none, MutexFound::ours, false, {"mutex", "guard"}, nullptr},
      // A plain second name (Wine's) taken by another program: the first
      // name is the program's, and keeps a second start out.
      {MutexFound::none, MutexFound::squatter, true, {"mutex", "guard", "port"}, nullptr},
      {MutexFound::squatter, MutexFound::none, true, {"mutex", "guard", "port"}, "무시하고 실행합니다."},
      {MutexFound::squatter, MutexFound::ours, false, {"mutex", "guard"}, nullptr},
      {MutexFound::squatter, MutexFound::squatter, true, {"mutex", "guard", "port"}, "두 번 실행되는 것을 막지 못할"},
  };
  // Each case builds its own file system, platform and context so no state carries over; only the
  // runner, notifier and query fakes are shared from the fixture.
  for (const auto& c : cases) {
    MemoryFileSystem files;
    files.directories = {"/", "/app", "/tmp/user", "/work"};
    files.cwd = "/work";
    FakePlatform later{files};
    later.mutexName = c.name;
    later.guard = c.guard;
    StartupPlatform facilities{later, later, later.scheduler, later, later, later};
    AppContext other{files, runner, notifier, wmi, installed};
    other.startTask = [&](std::function<void()> task) { later.startTask(std::move(task)); };
    EXPECT_EQ(runStartup(other, facilities, defaults, {"ZOBRIN.exe"}), 0);
    other.activity.finish(std::chrono::seconds(5));
    // Failure label: the two found values as their integers, name then guard.
    const std::string what = std::to_string(static_cast<int>(c.name)) + "/" + std::to_string(static_cast<int>(c.guard));
    std::vector<std::string> steps;
    for (const std::string& step : later.log) {
      if (step == "mutex" || step == "guard" || step == "port") steps.push_back(step);
    }
    EXPECT_EQ(steps, c.steps) << what;
    // The catalogue is loaded only by a start that runs on, so its presence stands for "runs".
    EXPECT_EQ(other.catalogue.Targets.has_value(), c.runs) << what;
    std::vector<std::string> notices;
    // Only events of the squatter cause are collected; at most one is expected per start.
    for (const ActivityEvent& e : other.activity.newestFirst()) {
      if (e.Cause == "다른 프로그램의 실행 표시") notices.push_back(activityText(e));
    }
    if (!c.notice) {
      EXPECT_TRUE(notices.empty()) << what;
      continue;
    }
    ASSERT_EQ(notices.size(), 1u) << what;
    // The notice names the instance name that was found taken.
    EXPECT_NE(notices[0].find("mtx_running_zobrin"), std::string::npos) << notices[0];
    EXPECT_NE(notices[0].find(c.notice), std::string::npos) << notices[0];
    // Written to the log beside the program too.
    EXPECT_NE(files.filesNow()["/app/zobrin.log"].find("다른 프로그램의 실행 표시: "), std::string::npos) << what;
  }
}

// An empty settings file and a cut-off catalogue both count as the user's: the write counters stay
// at 0, the settings fall back to a default `zobrinConfig` and no catalogue is loaded.
TEST_F(StartupTest, TheUsersFilesAreNeverReplacedAlsoEmptyOrDamagedOnes) {
  fs.files["/app/config.json"] = "";
  fs.files["/app/zobrin.json"] = "{\"Targets\":[";
  EXPECT_EQ(start(), 0);
  EXPECT_EQ(fs.files["/app/config.json"], "");
  EXPECT_EQ(fs.files["/app/zobrin.json"], "{\"Targets\":[");
  EXPECT_EQ(fs.writes["/app/config.json"], 0);
  EXPECT_EQ(fs.writes["/app/zobrin.json"], 0);
  EXPECT_EQ(ctx.settings, zobrinConfig{}) << "an unreadable settings text gives the built-in defaults";
  EXPECT_FALSE(ctx.catalogue.Targets);
  EXPECT_TRUE(notifier.toasts.empty()) << "notifications are off in the built-in defaults";
}

// The activity's texts of the files renewed or kept, oldest first.
std::vector<std::string> fileRecords(const AppContext& ctx) {
  std::vector<std::string> texts;
  for (const ActivityEvent& e : ctx.activity.newestFirst()) {
    if (e.Cause == "파일 갱신" || e.Cause == "파일 갱신 실패") texts.insert(texts.begin(), activityText(e));
  }
  return texts;
}

TEST_F(StartupTest, ALibraryAndAGuideThatDifferFromTheCarriedOnesAreReplaced) {
  // Left by another version of the program, and the user's own files.
  fs.files["/app/ProcessEvent64.dll"] = "MZ-an older library";
  fs.files["/app/사용법.html"] = "";
  fs.files["/app/config.json"] = R"({"RunAllStop":false})";
  fs.files["/app/zobrin.json"] = R"({"Targets":[{"SiteName":"내 사이트"}]})";
  // Reads through `filesNow` so the pair can be taken before and after the start and compared
  // whole.
  const auto userFiles = [&] {
    return std::pair(fs.filesNow()["/app/config.json"], fs.filesNow()["/app/zobrin.json"]);
  };
  const auto before = userFiles();
  EXPECT_EQ(start(), 0);
  EXPECT_EQ(fs.files["/app/ProcessEvent64.dll"], "MZ-library");
  EXPECT_TRUE(fs.executable["/app/ProcessEvent64.dll"]);
  EXPECT_EQ(fs.files["/app/사용법.html"], embedded::guide());
  EXPECT_FALSE(fs.executable["/app/사용법.html"]);
  EXPECT_EQ(userFiles(), before);
  // The write counters prove the user's files were not even rewritten with the same bytes.
  EXPECT_EQ(fs.writes["/app/config.json"] + fs.writes["/app/zobrin.json"], 0);
  EXPECT_EQ(fileRecords(ctx), (std::vector<std::string>{
                                  "파일 갱신: ProcessEvent64.dll을(를) 이 버전의 파일로 바꿨습니다.",
                                  "파일 갱신: 사용법.html을(를) 이 버전의 파일로 바꿨습니다.",
                              }));
  EXPECT_EQ(platform.libraryAtLoad, "MZ-library") << "renewed before it is loaded";
  EXPECT_NE(fs.filesNow()["/app/zobrin.log"].find("파일 갱신: ProcessEvent64.dll"), std::string::npos);

  // The next start finds them as carried and writes nothing at all.
  fs.writes.clear();
  // A fresh context over the same files, with tasks discarded, stands for the next start of the
  // program.
  AppContext again{fs, runner, notifier, wmi, installed};
  again.startTask = [](std::function<void()>) {};
  EXPECT_EQ(runStartup(again, facilities, defaults, {"ZOBRIN.exe"}), 0);
  again.activity.finish(std::chrono::seconds(5));
  EXPECT_EQ(fs.writes["/app/ProcessEvent64.dll"], 0);
  EXPECT_EQ(fs.writes["/app/사용법.html"], 0);
  EXPECT_TRUE(fileRecords(again).empty());
}

// A guide that cannot be renewed is used as it is; a library is not loaded,
// and the program runs on with the window scan alone.
TEST_F(StartupTest, AFileThatCannotBeRenewedStaysAndTheProgramStartsWithoutTheLibrary) {
  // `make` puts the file into a state, `reason` is text both failure records must hold, and
  // `notLoaded` is the reason the load gives: a failed write leaves other bytes, a held file is
  // unreadable, a link is not a file.
  const struct {
    const char* what;
    std::function<void(MemoryFileSystem&, const std::string&)> make;
    const char* reason;
    const char* notLoaded;
  } cases[] = {
      {"loaded by another program", [](MemoryFileSystem& f, const std::string& p) { f.failWrites.insert(p); },
       "(cannot write ", library_reason::otherBytes},
      {"held without sharing", [](MemoryFileSystem& f, const std::string& p) { f.unreadable.insert(p); },
       "(파일을 읽을 수 없습니다)", library_reason::unreadable},
      {"a link", [](MemoryFileSystem& f, const std::string& p) { f.links.insert(p); }, "(보통 파일이 아닙니다)",
       library_reason::notAFile},
  };
  for (const auto& c : cases) {
    MemoryFileSystem files;
    files.directories = {"/", "/app", "/tmp/user", "/work"};
    files.cwd = "/work";
    // Both the library and the guide get another version's bytes and the same condition, so both
    // renewals fail.
    for (const std::string name : {"ProcessEvent64.dll", "사용법.html"}) {
      files.files["/app/" + name] = "another version's " + name;
      c.make(files, "/app/" + name);
    }
    FakePlatform later{files};
    StartupPlatform facilities{later, later, later.scheduler, later, later, later};
    AppContext other{files, runner, notifier, wmi, installed};
    other.startTask = [](std::function<void()>) {};
    EXPECT_EQ(runStartup(other, facilities, defaults, {"ZOBRIN.exe"}), 0) << c.what;
    other.activity.finish(std::chrono::seconds(5));
    EXPECT_EQ(files.files["/app/ProcessEvent64.dll"], "another version's ProcessEvent64.dll") << c.what;
    EXPECT_EQ(files.files["/app/사용법.html"], "another version's 사용법.html") << c.what;
    // The last step being the message loop shows start-up went on to the end.
    EXPECT_EQ(later.log.back(), "message loop") << c.what << ": the program runs on";
    EXPECT_TRUE(later.msgBox.empty()) << c.what;
    const std::vector<std::string> records = fileRecords(other);
    // Two records, library first then guide, matching the order the files are renewed.
    ASSERT_EQ(records.size(), 2u) << c.what;
    EXPECT_EQ(records[0].rfind("파일 갱신 실패: ProcessEvent64.dll을(를) 이 버전의 파일로 바꾸지 못했습니다(", 0), 0u)
        << records[0];
    EXPECT_EQ(records[1].rfind(
                  "파일 갱신 실패: 사용법.html을(를) 이 버전의 파일로 바꾸지 못해, 지금 있는 파일을 그대로 씁니다(", 0),
              0u)
        << records[1];
    for (const std::string& record : records) EXPECT_NE(record.find(c.reason), std::string::npos) << record;

    // Not loaded, and the page and the activity say why.
    EXPECT_FALSE(other.destroyProcessEvent) << c.what;
    EXPECT_EQ(other.watchStatus.libraryNotLoaded, c.notLoaded) << c.what;
    const std::vector<ActivityEvent> events = other.activity.newestFirst();
    const auto notLoaded = std::find_if(events.begin(), events.end(), [](const ActivityEvent& e) {
      return e.Cause == "이벤트 라이브러리 불러오지 않음";
    });
    ASSERT_NE(notLoaded, events.end()) << c.what;
    EXPECT_EQ(activityText(*notLoaded), std::string("이벤트 라이브러리 불러오지 않음: ProcessEvent64.dll을(를) 불러오지 "
                                           "않았습니다(") +
                                   c.notLoaded + "). 브라우저는 창 목록으로만 감시합니다.")
        << c.what;
  }
}

// A second instance keeps the running program's library as it is but still writes a guide that is
// missing.
TEST_F(StartupTest, ASecondInstanceRenewsNothing) {
  fs.files["/app/ProcessEvent64.dll"] = "the running program's library";
  platform.otherInstance = true;
  EXPECT_EQ(start(), 0);
  EXPECT_EQ(fs.files["/app/ProcessEvent64.dll"], "the running program's library");
  EXPECT_EQ(fs.files["/app/사용법.html"], embedded::guide()) << "a missing file is still written";
}

// With RunAllStop off and notifications on, the start notice is sent after the queued tasks and
// before the tray.
TEST_F(StartupTest, WithRunAllStopOffTheStartNoticeComesBeforeTheTray) {
  fs.files["/app/config.json"] = R"({"RunAllStop":false,"UseWinNoti":true})";
  EXPECT_EQ(start(), 0);
  ASSERT_EQ(notifier.toasts.size(), 1u);
  EXPECT_EQ(notifier.toasts[0].title, "실행안내");
  EXPECT_EQ(notifier.toasts[0].message, "바람솔's 하로비가 실행되었습니다.");
  EXPECT_EQ(notifier.toasts[0].imagePath, "/tmp/user/zobrin.png");
  EXPECT_EQ(std::vector<std::string>(platform.log.end() - 6, platform.log.end()),
            (std::vector<std::string>{"task", "task", "toast 실행안내", "tray", "tray shown", "message loop"}));
}

// Two targets in the catalogue but only b.exe among the running processes, so the stop task runs
// exactly one command, for b.exe.
TEST_F(StartupTest, WithRunAllStopOnTheStopTaskEndsTheWholeCatalogueUnderTheCatalogueLock) {
  fs.files["/app/config.json"] = R"({"RunAllStop":true,"UseWinNoti":true})";
  fs.files["/app/zobrin.json"] =
      R"({"Targets":[{"SiteName":"A","Process":[{"Name":"a.exe"}]},{"SiteName":"B","Process":[{"Name":"b.exe"}]}]})";
  wmi.processes.resize(1);
  wmi.processes[0].Name = "b.exe";
  bool lockHeld = false;
  // The runner's answer tries the catalogue lock while the command runs: failure means the stop
  // task holds it; a success is undone at once.
  runner.respond = [&](const RunnerCall&) {
    lockHeld = !ctx.catalogueLock.try_lock();
    if (!lockHeld) ctx.catalogueLock.unlock();
    return CommandOutput{};
  };
  EXPECT_EQ(start(), 0);
  EXPECT_TRUE(notifier.toasts.empty()) << "no start-up notice";
  // Index 2 is the stop task; running it here does the stop on the test thread.
  ASSERT_EQ(platform.tasks.size(), 3u);  // the console, the detection, then the stop
  platform.tasks[2]();

  ASSERT_EQ(runner.calls().size(), 1u);
  EXPECT_EQ(
      runner.calls()[0].commandLine(),
      R"(C:\Windows\system32\cmd.exe /D /V:OFF /C C:\Windows\system32\taskkill.exe /IM b.exe /F /FI "SESSION eq 1")");
  EXPECT_TRUE(lockHeld);
  EXPECT_TRUE(ctx.catalogueLock.try_lock()) << "released when the stop is done";
  ctx.catalogueLock.unlock();
  ASSERT_EQ(notifier.toasts.size(), 1u);
  EXPECT_EQ(notifier.toasts[0].title, "플러그인 정지");
  // The first line of the notice counts both sites of the catalogue, not only the one with a
  // running process.
  EXPECT_EQ(notifier.toasts[0].message.substr(0, notifier.toasts[0].message.find('\n')), "사이트 2곳");
}

TEST_F(StartupTest, WithBootRunOnTheLogonTaskIsMadeAnewForThePresentPath) {
  // A task of an earlier version may run this path cut at its blank.
  platform.exePath = "/Program Files/하로비/ZOBRIN.exe";
  fs.directories.insert("/Program Files/하로비");
  fs.files["/Program Files/하로비/config.json"] = R"({"RunAllStop":false,"BootRun":true})";
  EXPECT_EQ(start(), 0);
  // The first five steps (chdir, run key, mutex, guard, port) are skipped; the rest show three
  // tasks queued.
  EXPECT_EQ(std::vector<std::string>(platform.log.begin() + 5, platform.log.end()),
            (std::vector<std::string>{"event library", "task", "task", "task", "tray", "tray shown", "message loop"}));
  ASSERT_EQ(platform.tasks.size(), 3u);  // the console, the detection, then the task's renewal
  platform.tasks[2]();
  // Only a register step: a closed folder with BootRun on writes the task anew without querying or
  // deleting first.
  EXPECT_EQ(platform.scheduler.steps, std::vector<std::string>{"register"});
  EXPECT_EQ(taskElement(platform.scheduler.tasks[kLogonTaskName], "Actions/Exec/Command"),
            "\"/Program Files/하로비/ZOBRIN.exe\"");
  // The task is made through the scheduler, not by running a command.
  EXPECT_TRUE(runner.calls().empty());
  EXPECT_TRUE(notifier.toasts.empty()) << "silent: the user set nothing";

  // Switched off on the page before the renewal ran: the task is left alone.
  ctx.settings.BootRun = false;
  // Running the same renewal again after BootRun was switched off adds no scheduler step.
  platform.tasks[2]();
  EXPECT_EQ(platform.scheduler.steps.size(), 1u);
}

// The library is written first; when its write fails the settings and catalogue are not written,
// so the built-in settings are in force.
TEST_F(StartupTest, AFailedWriteLeavesTheRemainingFilesForThisStart) {
  fs.failWrites.insert("/app/ProcessEvent64.dll");
  EXPECT_EQ(start(), 0);
  EXPECT_FALSE(fs.files.count("/app/config.json"));
  EXPECT_FALSE(fs.files.count("/app/zobrin.json"));
  EXPECT_EQ(ctx.settings, zobrinConfig{});
}

// With no executable path the directory is not changed, and the folder and name stay empty.
TEST_F(StartupTest, UnknownExecutablePathWritesNothingAndStaysInPlace) {
  platform.exePath.reset();
  EXPECT_EQ(start(), 0);
  EXPECT_EQ(fs.cwd, "/work");
  EXPECT_TRUE(ctx.exeDir.empty());
  EXPECT_TRUE(ctx.exeName.empty());
  // Not even the activity log, which would land in whatever folder the
  // program was started from; the page still shows what happened.
  const auto files = fs.filesNow();
  // The icon goes to the temporary directory, which is still known.
  EXPECT_EQ(files.size(), 1u) << "only the icon";
  EXPECT_EQ(files.count("/tmp/user/zobrin.png"), 1u);
  EXPECT_FALSE(ctx.activity.newestFirst().empty());
}

// The log is written in the executable's folder and holds the port line, even though the start
// began in "/work".
TEST_F(StartupTest, TheActivityLogGoesBesideTheExecutable) {
  EXPECT_EQ(start(), 0);
  const auto files = fs.filesNow();
  ASSERT_EQ(files.count("/app/zobrin.log"), 1u);
  EXPECT_NE(files.at("/app/zobrin.log").find("관리 페이지 포트 40404"), std::string::npos);
  EXPECT_EQ(files.count("/work/zobrin.log"), 0u);
}

// When the working directory is already the executable's folder, no chdir is logged and the run
// key check comes first.
TEST_F(StartupTest, WorkingDirectoryAlreadyThereIsNotChanged) {
  fs.cwd = "/app";
  EXPECT_EQ(start(), 0);
  EXPECT_EQ(platform.log.front(), "run key?");
}

// A loader failure shows the message box and ends start-up there; no start notice, and
// `libraryNotLoaded` stays empty because that field holds refusals only.
TEST_F(StartupTest, UnloadableEventLibraryShowsTheMessageAndEnds) {
  platform.dllError = Error::of("DLL Load failed");
  EXPECT_EQ(start(), 0);
  EXPECT_EQ(platform.msgBox, "::알림::|ProcessEvent.dll 을 로드할 수 없습니다.|0");
  EXPECT_EQ(platform.log.back(), "message box");
  EXPECT_TRUE(notifier.toasts.empty());
  EXPECT_TRUE(ctx.watchStatus.libraryNotLoaded.empty());
}

// The library written on a first start matches the carried bytes, so it loads and no refusal is
// recorded.
TEST_F(StartupTest, TheLoaderIsHandedTheCarriedLibrary) {
  EXPECT_EQ(start(), 0);
  EXPECT_EQ(platform.libraryAtLoad, "MZ-library");
  EXPECT_TRUE(ctx.destroyProcessEvent) << "the written file is the carried one, and loads";
  EXPECT_TRUE(ctx.watchStatus.libraryNotLoaded.empty());
  for (const ActivityEvent& e : ctx.activity.newestFirst()) EXPECT_NE(e.Cause, "이벤트 라이브러리 불러오지 않음");
}

// Only the program's own library that fails ends start-up; one of other
// bytes leaves the watch to the window scan and the program goes on.
TEST_F(StartupTest, TheEventLibraryStepEndsStartUpOnlyWhenTheOwnLibraryFails) {
  // Collects every cause that holds the Korean word for library, newest first.
  const auto eventLibraryCauses = [this] {
    std::vector<std::string> causes;
    for (const ActivityEvent& e : ctx.activity.newestFirst()) {
      if (e.Cause.find("라이브러리") != std::string::npos) causes.push_back(e.Cause);
    }
    return causes;
  };
  // `takeEventLibrary` is called three times on one context, so the activity builds up and the
  // last check sees both causes, the newest first.
  fs.files["/app/ProcessEvent64.dll"] = "MZ-library";
  EXPECT_TRUE(takeEventLibrary(ctx, facilities, defaults));
  EXPECT_TRUE(ctx.watchStatus.libraryNotLoaded.empty());
  EXPECT_TRUE(eventLibraryCauses().empty());
  EXPECT_TRUE(platform.msgBox.empty());

  fs.files["/app/ProcessEvent64.dll"] = "another program's library";
  EXPECT_TRUE(takeEventLibrary(ctx, facilities, defaults));
  EXPECT_EQ(ctx.watchStatus.libraryNotLoaded, library_reason::otherBytes);
  EXPECT_EQ(eventLibraryCauses(), (std::vector<std::string>{"이벤트 라이브러리 불러오지 않음"}));
  EXPECT_TRUE(platform.msgBox.empty());

  platform.dllError = Error::of("DLL Load failed");
  // Returns false only for the loader's own failure; a refusal of other bytes returns true.
  EXPECT_FALSE(takeEventLibrary(ctx, facilities, defaults));
  EXPECT_EQ(platform.msgBox, "::알림::|ProcessEvent.dll 을 로드할 수 없습니다.|0");
  EXPECT_EQ(eventLibraryCauses(),
            (std::vector<std::string>{"이벤트 라이브러리 실패", "이벤트 라이브러리 불러오지 않음"}));
}

// No free port from the platform gives the built-in 30111, and the library is told the same port.
TEST_F(StartupTest, NoFreePortMeansTheBuiltInPort) {
  platform.port.reset();
  EXPECT_EQ(start(), 0);
  EXPECT_EQ(ctx.consolePort, 30111);
  EXPECT_EQ(platform.initPort, 30111);
}

// A port is asked for only when the file holds plain decimal digits within 1 to 65535, with an
// optional line end; a sign, 0, 65536, text or an empty file ask for nothing. When the port asked
// for is given, the file is left as it was, line end or none; otherwise the port given is written
// with "\n".
TEST_F(StartupTest, TheLastRunsPortIsTakenAgainWhenItIsFreeAndKeptBesideTheProgram) {
  const struct {
    const char* what;
    std::optional<std::string> file;  // zobrin.port before the start
    std::set<int> taken;
    std::optional<int> asked;  // the port asked for first
    int port;
    std::string kept;  // zobrin.port after it
  } cases[] = {
      {"no file", std::nullopt, {}, std::nullopt, 40404, "40404\n"},
      {"the last port, free", "40500\n", {}, 40500, 40500, "40500\n"},
      {"the last port, with a Windows line end", "40500\r\n", {}, 40500, 40500, "40500\r\n"},
      {"the last port, taken meanwhile", "40500\n", {40500}, 40500, 40404, "40404\n"},
      {"not a number", "port 40500\n", {}, std::nullopt, 40404, "40404\n"},
      {"a sign", "+40500", {}, std::nullopt, 40404, "40404\n"},
      {"no port", "0\n", {}, std::nullopt, 40404, "40404\n"},
      {"beyond the ports", "65536\n", {}, std::nullopt, 40404, "40404\n"},
      {"the last port of all", "65535", {}, 65535, 65535, "65535"},
      {"empty", "", {}, std::nullopt, 40404, "40404\n"},
  };
  // Each case has its own files, platform, runner and notifier, so nothing leaks from one case to
  // the next.
  for (const auto& c : cases) {
    MemoryFileSystem files;
    files.directories = {"/", "/app", "/tmp/user", "/work"};
    files.cwd = "/work";
    if (c.file) files.files["/app/zobrin.port"] = *c.file;
    FakePlatform machine{files};
    machine.takenPorts = c.taken;
    StartupPlatform facilities{machine, machine, machine.scheduler, machine, machine, machine};
    FakeRunner commands{&machine.log};
    FakeNotifier notices{&machine.log};
    AppContext app{files, commands, notices, wmi, installed};
    app.startTask = [&](std::function<void()> task) { machine.startTask(std::move(task)); };
    EXPECT_EQ(runStartup(app, facilities, defaults, {"ZOBRIN.exe"}), 0) << c.what;
    app.activity.finish(std::chrono::seconds(5));
    EXPECT_EQ(machine.preferredPort, c.asked) << c.what;
    EXPECT_EQ(app.consolePort, c.port) << c.what;
    EXPECT_EQ(machine.initPort, c.port) << c.what << ": the event library reports there";
    EXPECT_EQ(files.files["/app/zobrin.port"], c.kept) << c.what;
  }
  // Without the executable's folder nothing is read or written.
  platform.exePath.reset();
  fs.files["/work/zobrin.port"] = "40500\n";
  EXPECT_EQ(start(), 0);
  // Nothing is asked for, so the file in "/work" was not read as the last port.
  EXPECT_EQ(platform.preferredPort, std::nullopt);
  EXPECT_EQ(fs.files["/work/zobrin.port"], "40500\n");
}

// The guide that start-up wrote beside the executable, as the exit routine
// opens it: the console ends with the program.
const std::string kGuideFile = "file:///app/사용법.html";

// Opens the guide file through the shell, then stops the library and removes the tray before
// exiting; the log is cleared after start-up so only these steps remain.
TEST_F(StartupTest, ExitRoutineOpensTheGuideFirstThenStopsTheLibrary) {
  FakeDesktopShell shell(&platform.log);
  ctx.desktopShell = &shell;
  EXPECT_EQ(start(), 0);
  platform.log.clear();
  try {
    shutdownZOBRIN(ctx, facilities);
    FAIL() << "the exit routine returned";
  } catch (const ExitCalled& e) {
    EXPECT_EQ(e.status, 0);
  }
  EXPECT_EQ(platform.log,
            (std::vector<std::string>{"shell " + kGuideFile, "event library stopped", "tray removed", "exit 0"}));
}

TEST_F(StartupTest, ExitPageIsTheGuideFileWithItsAddressPercentEncoded) {
  const struct {
    std::string exeDir, address;
  } cases[] = {
      {R"(C:\Program Files\하로비)", "file:///C:/Program%20Files/하로비/사용법.html"},
      {R"(D:\50% & #1?x=y;z)", "file:///D:/50%25%20%26%20%231%3Fx%3Dy%3Bz/사용법.html"},
      {R"(\\server\공유 폴더)", "file://server/공유%20폴더/사용법.html"},
      // The executable's folder unknown: the console's copy, the one address left.
      {"", "http://127.0.0.1:40404/guide"},
  };
  ctx.consolePort = 40404;
  for (const auto& c : cases) {
    ctx.exeDir = c.exeDir;
    EXPECT_EQ(exitPageAddress(ctx), c.address) << c.exeDir;
  }
}

// The close callback handed to the tray ends as the exit routine does but opens no page, so no
// shell step and no runner call.
TEST_F(StartupTest, CloseRequestEndsAsTheExitRoutineDoesButOpensNoPage) {
  EXPECT_EQ(start(), 0);
  ASSERT_TRUE(platform.closeRoutine) << "the tray has what a close request runs";
  platform.log.clear();
  try {
    platform.closeRoutine();
    FAIL() << "the close routine returned";
  } catch (const ExitCalled& e) {
    EXPECT_EQ(e.status, 0);
  }
  EXPECT_EQ(platform.log, (std::vector<std::string>{"event library stopped", "tray removed", "exit 0"}));
  EXPECT_TRUE(runner.calls().empty()) << "no page";
}

// A tray that cannot be made runs the exit routine, guide page included; the last five steps show
// it after the failed "tray".
TEST_F(StartupTest, TrayThatCannotBeMadeRunsTheExitRoutine) {
  FakeDesktopShell shell(&platform.log);
  ctx.desktopShell = &shell;
  platform.trayError = Error::of("no window");
  try {
    start();
    FAIL() << "start-up went on without a tray";
  } catch (const ExitCalled& e) {
    EXPECT_EQ(e.status, 0);
  }
  EXPECT_EQ(
      std::vector<std::string>(platform.log.end() - 5, platform.log.end()),
      (std::vector<std::string>{"tray", "shell " + kGuideFile, "event library stopped", "tray removed", "exit 0"}));
}

// A showing error is printed on stdout after the first line, the port line, and start-up goes on
// into the message loop.
TEST_F(StartupTest, TrayThatCannotWaitForTheTaskbarIsReportedAndTheProgramGoesOn) {
  platform.showError = Error::of("SetTimer failed");
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(start(), 0);
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.substr(out.find('\n') + 1), "SetTimer failed\n") << "after the port line";
  EXPECT_EQ(std::vector<std::string>(platform.log.end() - 2, platform.log.end()),
            (std::vector<std::string>{"tray shown", "message loop"}));
  EXPECT_TRUE(runner.calls().empty()) << "no page, no exit routine";
}

// The no-taskbar callback adds no platform step and only records an activity event, which then
// reaches the log file beside the executable.
TEST_F(StartupTest, NoTaskbarAfterTheWaitIsInTheActivityAndEndsNothing) {
  // Not start(): the activity goes on to the file after start-up.
  EXPECT_EQ(runStartup(ctx, facilities, defaults, {"ZOBRIN.exe"}), 0);
  ASSERT_TRUE(platform.noTaskbar) << "the tray has what the end of the wait runs";
  platform.log.clear();
  platform.noTaskbar();
  EXPECT_TRUE(platform.log.empty()) << "the program runs on without its icon";
  const std::vector<ActivityEvent> events = ctx.activity.newestFirst();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.front().Cause, "알림 영역 아이콘 없음");
  EXPECT_EQ(activityText(events.front()),
            "알림 영역 아이콘 없음: 작업 표시줄이 5분 동안 나타나지 않아 아이콘 없이 실행합니다. "
            "관리 페이지는 계속 열 수 있습니다.");
  ctx.activity.finish(std::chrono::seconds(5));
  EXPECT_NE(fs.filesNow()["/app/zobrin.log"].find("알림 영역 아이콘 없음: 작업 표시줄이"), std::string::npos);
}

// A failed message loop is printed after the port line, and the status is still 0.
TEST_F(StartupTest, FailedMessageLoopStillEndsWithStatusZero) {
  platform.loopError = Error::of("GetMessageW failed");
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(start(), 0);
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.substr(out.find('\n') + 1), "GetMessageW failed\n") << "after the port line";
}

// Five menu items: the title, a separator, the console, the favourites submenu and exit; only the
// submenu's children carry handlers.
TEST_F(StartupTest, TrayMenuOpensThePagesAndExits) {
  start();
  ASSERT_EQ(platform.menu.size(), 5u);
  // The submenu of favourites has no handler of its own: its items do.
  const std::vector<std::pair<std::string, bool>> shape = {{"바람솔's 하로비", true}, {"", false},
                                                           {"관리페이지 열기", true}, {"사이트 열기", false},
                                                           {"종료", true}};
  for (std::size_t i = 0; i < shape.size(); ++i) {
    EXPECT_EQ(platform.menu[i].label, shape[i].first);
    EXPECT_EQ(platform.menu[i].separator, shape[i].first.empty());
    EXPECT_EQ(bool(platform.menu[i].handler), shape[i].second);
  }
  EXPECT_TRUE(platform.menu[3].listChildren);
  // Without a desktop shell each page is recorded as not opened, oldest first, and the recorded
  // addresses hold no code and no key.
  platform.menu[0].handler();
  platform.menu[2].handler();
  platform.menu[2].handler();  // twice: two pages, nothing prevents it
  // Without a desktop shell nothing opens them in its place (a browser of
  // this program's own would have its rights): the activity says so,
  // without the opening address's key.
  EXPECT_TRUE(runner.calls().empty());
  ASSERT_EQ(ctx.consoleKey.size(), 64u);
  std::vector<std::string> texts;
  for (const ActivityEvent& e : ctx.activity.newestFirst()) {
    if (e.Cause == cause::pageNotOpened) texts.insert(texts.begin(), activityText(e));
  }
  const std::string unanswered = ": no desktop shell to ask";
  EXPECT_EQ(texts, (std::vector<std::string>{"페이지를 열지 못함: http://127.0.0.1:40404/guide" + unanswered,
                                             "페이지를 열지 못함: http://127.0.0.1:40404/open" + unanswered,
                                             "페이지를 열지 못함: http://127.0.0.1:40404/open" + unanswered}));
  // Exit runs the exit routine, which throws through the fake's exitProcess.
  EXPECT_THROW(platform.menu[4].handler(), ExitCalled);
}

// With a shell, the guide, two console openings and the exit page all go through it in order; the
// delayed opening is the single task queued after `tasks.clear()`, run here at once.
TEST_F(StartupTest, EveryPageOpensThroughTheDesktopShell) {
  FakeDesktopShell shell;
  ctx.desktopShell = &shell;
  start();
  ASSERT_EQ(platform.menu.size(), 5u);
  platform.menu[0].handler();
  platform.menu[2].handler();
  platform.tasks.clear();
  openAdminPageLater(ctx, std::chrono::milliseconds(0));
  ASSERT_EQ(platform.tasks.size(), 1u);
  platform.tasks[0]();
  EXPECT_THROW(platform.menu[4].handler(), ExitCalled);
  ASSERT_EQ(shell.opened.size(), 4u);
  EXPECT_EQ(shell.opened[0], "http://127.0.0.1:40404/guide");
  EXPECT_EQ(shell.opened[3], kGuideFile);
  // Each opening of the page has a code of its own, which is not the key.
  const std::string opening = "http://127.0.0.1:40404/open?code=";
  // Each console address begins with the opening prefix and does not hold the 64-character key;
  // the two codes differ.
  for (const std::string& address : {shell.opened[1], shell.opened[2]}) {
    ASSERT_EQ(address.rfind(opening, 0), 0u) << address;
    EXPECT_EQ(address.find(ctx.consoleKey), std::string::npos) << address;
  }
  EXPECT_NE(shell.opened[1], shell.opened[2]);
  EXPECT_TRUE(runner.calls().empty()) << "nothing through start";
}

// Without the option the key is written to no file at all; the loop checks every file's bytes for
// it.
TEST_F(StartupTest, TheConsoleKeyIsNewAtEveryStartAndWrittenOnlyWhereAsked) {
  start();
  const std::string first = ctx.consoleKey;
  ASSERT_EQ(first.size(), 64u);
  for (const auto& [path, bytes] : fs.files) {
    EXPECT_EQ(bytes.find(first), std::string::npos) << path << " holds the key";
  }

  // A second start (after the first ended) has another key, and writes it
  // where the option says: a relative path from the folder it was started
  // in, not the executable's; what the file held before is replaced.
  // A start of its own over these files, as a later start of the program
  // would be; the key that it made.
  const auto startOver = [&](MemoryFileSystem& files, std::vector<std::string> args) {
    FakePlatform later{files};
    StartupPlatform facilities{later, later, later.scheduler, later, later, later};
    AppContext other{files, runner, notifier, wmi, installed};
    other.startTask = [&](std::function<void()> task) { later.startTask(std::move(task)); };
    runStartup(other, facilities, defaults, args);
    other.activity.finish(std::chrono::seconds(5));
    return other.consoleKey;
  };
  MemoryFileSystem again;
  again.directories = {"/", "/app", "/tmp/user", "/work", "/keys"};
  again.cwd = "/work";
  again.files["/keys/abs.key"] = "an old key, longer than the new one and with a line end\n";
  again.links.insert("/keys/abs.key");  // planted as a link to another file
  // The old file is a link and longer than the key: it is replaced by a private plain file holding
  // exactly the key.
  const std::string second = startOver(again, {"ZOBRIN.exe", "--console-key-file", "/keys/abs.key"});
  ASSERT_EQ(second.size(), 64u);
  EXPECT_NE(second, first);
  EXPECT_EQ(again.files["/keys/abs.key"], second) << "exactly the key, no line end";
  EXPECT_TRUE(again.privateFiles.count("/keys/abs.key")) << "made anew, for its owner alone";
  EXPECT_TRUE(again.isPlainFile("/keys/abs.key")) << "the link itself was replaced";

  MemoryFileSystem relative;
  relative.directories = {"/", "/app", "/tmp/user", "/work"};
  relative.cwd = "/work";
  // A relative path is resolved against "/work", where the start began, even though start-up
  // changes to "/app".
  const std::string third = startOver(relative, {"ZOBRIN.exe", "--console-key-file", "my.key"});
  EXPECT_EQ(relative.files["/work/my.key"], third);
  EXPECT_FALSE(relative.files.count("/app/my.key"));
}

// A second instance stops before the key is made: the key file keeps its content and the context's
// key is empty.
TEST_F(StartupTest, ASecondInstanceWritesNoKeyFile) {
  fs.files["/work/console.key"] = "the running program's key";
  platform.otherInstance = true;
  EXPECT_EQ(start({"ZOBRIN.exe", "--console-key-file", "/work/console.key"}), 0);
  EXPECT_EQ(fs.files["/work/console.key"], "the running program's key");
  EXPECT_TRUE(ctx.consoleKey.empty());
}

// The value after the last "--console-key-file" wins; the option last with no value, the "=a"
// form, or the option in the program-name place give nothing.
TEST(ConsoleKeyFileOption, TakesThePathAfterTheLastOne) {
  const struct {
    std::vector<std::string> args;
    std::optional<std::string> path;
  } cases[] = {
      {{"ZOBRIN.exe"}, std::nullopt},
      {{"ZOBRIN.exe", "--console-key-file"}, std::nullopt},
      {{"ZOBRIN.exe", "--console-key-file", "C:\\키\\a.key"}, "C:\\키\\a.key"},
      {{"ZOBRIN.exe", "--dev-web", "--console-key-file", "a", "--console-key-file", "b"}, "b"},
      {{"--console-key-file", "a"}, std::nullopt},
      {{"ZOBRIN.exe", "--console-key-file=a"}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(consoleKeyFileArgument(c.args), c.path) << ::testing::PrintToString(c.args);
  // Drive paths with either slash, server paths and a leading slash or backslash are absolute; a
  // drive-relative "C:a.key", an empty path and "." are not.
  for (const char* path : {"C:\\a", "c:/a", "\\\\server\\share\\a", "/a", "\\a"})
    EXPECT_TRUE(isAbsolutePath(path)) << path;
  for (const char* path : {"a.key", "keys\\a.key", "C:a.key", "", "."}) EXPECT_FALSE(isAbsolutePath(path)) << path;
}

// Only the exact, case-sensitive word counts, anywhere after the first argument.
TEST(DevWebSwitch, OnlyTheExactWordAfterTheProgramName) {
  const struct {
    std::vector<std::string> args;
    bool on;
  } cases[] = {
      {{"ZOBRIN.exe"}, false},
      {{"ZOBRIN.exe", "--dev-web"}, true},
      {{"ZOBRIN.exe", "x", "--dev-web"}, true},
      {{"--dev-web"}, false},
      {{"ZOBRIN.exe", "--DEV-WEB"}, false},
      {{"ZOBRIN.exe", "--dev-web=1"}, false},
      {{"ZOBRIN.exe", "-dev-web"}, false},
      {{"ZOBRIN.exe", " --dev-web"}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(hasDevWebSwitch(c.args), c.on) << ::testing::PrintToString(c.args);
  }
}

// The name comes from the system's path, not the argument; rules are asked for the folder, then
// the executable, both user files and the library, in that order.
TEST_F(StartupTest, TheExecutablesFolderAndFilesAreCheckedAndItsNameComesFromTheSystem) {
  // The starting program writes the command line; the system names the file.
  EXPECT_EQ(start({"C:\\elsewhere\\renamed.exe"}), 0);
  EXPECT_EQ(ctx.exeName, "ZOBRIN.exe");
  EXPECT_EQ(logonTaskProgram(ctx), "/app/ZOBRIN.exe");
  EXPECT_EQ(platform.rulesAskedFor,
            (std::vector<std::string>{"/app", "ZOBRIN.exe", "config.json", "zobrin.json", "ProcessEvent64.dll"}));
  EXPECT_TRUE(ctx.openFolderItems.empty());
  EXPECT_FALSE(ctx.runsAsAnotherUser);
}

// An item others can change turns BootRun off for this run and queues the task's removal; the
// settings file keeps what it said.
TEST_F(StartupTest, InAFolderOthersCanChangeStartAtLogonIsOffAndItsTaskGoes) {
  const std::string here = "\"/app/ZOBRIN.exe\"";
  const struct {
    const char* what;
    std::set<std::string> open;
    bool bootRun;
    std::optional<std::string> task;  // the command of the task there
    bool hidden;                      // its actions cannot be read
    bool taskAfter;
    std::vector<std::string> steps;
  } cases[] = {
      {"closed, BootRun on: renewed", {}, true, here, false, true, {"register"}},
      {"the folder open, BootRun on", {"."}, true, here, false, false, {"query", "read", "delete"}},
      {"the executable open", {"ZOBRIN.exe"}, true, here, false, false, {"query", "read", "delete"}},
      {"the library open, BootRun off", {"ProcessEvent64.dll"}, false, here, false, false, {"query", "read", "delete"}},
      {"letter case and separators", {"config.json"}, false, std::string("\"\\APP\\zobrin.EXE\""), false, false,
       {"query", "read", "delete"}},
      {"a task of another folder stays", {"."}, true, std::string("\"C:\\Program Files\\하로비\\ZOBRIN.exe\""), false,
       true, {"query", "read"}},
      {"no task", {"zobrin.json"}, true, std::nullopt, false, false, {"query"}},
      // Where the task's action cannot be read, it goes when this folder kept it.
      {"unreadable, BootRun on", {"."}, true, here, true, false, {"query", "read", "delete"}},
      {"unreadable, BootRun off", {"."}, false, here, true, true, {"query", "read"}},
  };
  for (const auto& c : cases) {
    MemoryFileSystem files;
    files.directories = {"/", "/app", "/tmp/user"};
    files.cwd = "/app";
    files.files["/app/config.json"] =
        std::string(R"({"RunAllStop":false,"BootRun":)") + (c.bootRun ? "true" : "false") + "}";
    FakePlatform fake(files);
    fake.openNames = c.open;
    // The quotes are cut off the command: "\"/app/ZOBRIN.exe\"" becomes "/app/ZOBRIN.exe" for the
    // task definition.
    if (c.task) fake.scheduler.tasks[kLogonTaskName] = logonTaskDefinition(c.task->substr(1, c.task->size() - 2));
    fake.scheduler.hidesActions = c.hidden;
    FakeRunner commands;
    FakeNotifier notices;
    AppContext app{files, commands, notices, wmi, installed};
    app.startTask = [&](std::function<void()> task) { fake.startTask(std::move(task)); };
    StartupPlatform with{fake, fake, fake.scheduler, fake, fake, fake};
    EXPECT_EQ(runStartup(app, with, defaults, {"ZOBRIN.exe"}), 0) << c.what;
    // The removal comes before the console and the watch; the renewal
    // after them. Neither of those two is run here.
    if (!c.open.empty()) {
      // With an open item the removal is task 0; with none the renewal is task 2.
      ASSERT_EQ(fake.tasks.size(), 3u) << c.what;
      fake.tasks[0]();
    } else {
      ASSERT_EQ(fake.tasks.size(), 3u) << c.what;
      fake.tasks[2]();
    }
    EXPECT_EQ(fake.scheduler.steps, c.steps) << c.what;
    EXPECT_EQ(fake.scheduler.tasks.count(kLogonTaskName) > 0, c.taskAfter) << c.what;
    // BootRun is in force only where the case's settings turn it on and no item is open.
    EXPECT_EQ(app.settings.BootRun, c.bootRun && c.open.empty()) << c.what;
    EXPECT_EQ(app.openFolderItems, std::vector<std::string>(c.open.begin(), c.open.end())) << c.what;
    EXPECT_EQ(files.files["/app/config.json"].find("\"BootRun\":true") != std::string::npos, c.bootRun)
        << c.what << ": the settings file keeps what it says";
    std::vector<std::string> said;  // oldest first
    for (const ActivityEvent& e : app.activity.newestFirst()) {
      if (e.Cause == cause::openFolder) said.insert(said.begin(), activityText(e));
    }
    if (c.open.empty()) {
      EXPECT_TRUE(said.empty()) << c.what;
    } else {
      ASSERT_FALSE(said.empty()) << c.what;
      EXPECT_NE(said.front().find(kOpenFolderText), std::string::npos) << c.what;
      EXPECT_NE(said.front().find(*c.open.begin()), std::string::npos) << c.what;
    }
    app.activity.finish(std::chrono::seconds(5));
  }
}

// An account other than the session's is noted on the context.
TEST_F(StartupTest, ARunAsAnotherAccountThanTheSessionsIsNoted) {
  platform.anotherUser = true;
  EXPECT_EQ(start(), 0);
  EXPECT_TRUE(ctx.runsAsAnotherUser);
}

}  // namespace

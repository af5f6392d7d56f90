// Start-up's order of steps and its files, against a recording platform and
// files in memory.
#include "app/startup.h"

#include <gtest/gtest.h>

#include "console/embed_all.h"
#include "tests/native/memory_fs.h"

namespace {

struct ExitCalled {
  int status;
};

class FakePlatform final : public StartupPlatform {
 public:
  explicit FakePlatform(MemoryFileSystem& fs) : fs_(fs) {}

  std::vector<std::string> log;
  std::optional<std::string> tempDir = "/tmp/user";
  std::optional<std::string> exePath = "/app/ZOBRIN.exe";
  bool otherInstance = false;
  bool registered = false;
  std::optional<int> port = 40404;
  Error dllError;
  int initPort = 0;
  std::vector<std::string> toasts;
  std::string msgBox;

  std::optional<std::string> temporaryDirectory() override { return tempDir; }
  std::optional<std::string> executablePath() override { return exePath; }
  std::optional<std::string> currentDirectory() override { return fs_.cwd; }
  Error setCurrentDirectory(const std::string& dir) override {
    log.push_back("chdir " + dir);
    fs_.cwd = dir;
    return Error::none();
  }
  bool checkMutex() override {
    log.push_back("mutex");
    return !otherInstance;
  }
  bool isRegistStartUp() override {
    log.push_back("run key?");
    return registered;
  }
  Error unregistStartUp() override {
    log.push_back("run key removed");
    registered = false;
    return Error::none();
  }
  std::optional<int> freeLoopbackPort() override {
    log.push_back("port");
    return port;
  }
  Error initProcessEventDLL(AppContext& ctx, int p) override {
    log.push_back("event library");
    initPort = p;
    if (!dllError) ctx.destroyProcessEvent = [this] { log.push_back("event library stopped"); };
    return dllError;
  }
  void winMsgBox(const std::string& text, const std::string& caption, unsigned style) override {
    log.push_back("message box");
    msgBox = caption + "|" + text + "|" + std::to_string(style);
  }
  void toastMessage(AppContext&, const std::string& title, const std::string& message) override {
    log.push_back("toast");
    toasts.push_back(title + "|" + message);
  }
  Error runMessageLoop(AppContext&) override {
    log.push_back("message loop");
    return Error::none();
  }
  void openWeb(const std::string& address) override { log.push_back("open " + address); }
  void exitProcess(int status) override {
    log.push_back("exit " + std::to_string(status));
    throw ExitCalled{status};
  }

 private:
  MemoryFileSystem& fs_;
};

class StartupTest : public ::testing::Test {
 protected:
  StartupTest() {
    fs.directories = {"/", "/app", "/tmp/user", "/work"};
    fs.cwd = "/work";
  }
  int start(std::vector<std::string> args = {"ZOBRIN.exe"}) { return runStartup(ctx, platform, defaults, args); }

  MemoryFileSystem fs;
  AppContext ctx{fs};
  FakePlatform platform{fs};
  const EmbeddedDefaults defaults{"MZ-library", embedded::defaultConfig(), embedded::defaultCatalogue(),
                                  embedded::icon()};
};

TEST_F(StartupTest, FirstStartWritesTheFilesThenRunsInOrder) {
  EXPECT_EQ(start({"C:\\somewhere\\ZOBRIN.exe"}), 0);
  EXPECT_EQ(fs.files["/app/ProcessEvent64.dll"], "MZ-library");
  EXPECT_TRUE(fs.executable["/app/ProcessEvent64.dll"]);
  EXPECT_EQ(fs.files["/app/config.json"], embedded::defaultConfig());
  EXPECT_FALSE(fs.executable["/app/config.json"]);
  EXPECT_EQ(fs.files["/app/zobrin.json"], embedded::defaultCatalogue());
  EXPECT_EQ(fs.files["/tmp/user/zobrin.png"], embedded::icon());
  EXPECT_EQ(ctx.iconPath, "/tmp/user/zobrin.png");
  EXPECT_EQ(ctx.exeDir, "/app");
  EXPECT_EQ(ctx.exeName, "ZOBRIN.exe");

  // The written defaults are what is in force.
  EXPECT_TRUE(ctx.settings.RunAllStop && ctx.settings.DetectWeb && ctx.settings.ProbeWhale);
  ASSERT_TRUE(ctx.catalogue.Targets);
  EXPECT_EQ(ctx.catalogue.Targets->size(), 43u);
  EXPECT_EQ(ctx.consolePort, 40404);
  EXPECT_EQ(platform.initPort, 40404);

  // RunAllStop is on in the default settings: no start-up notification.
  EXPECT_EQ(platform.log,
            (std::vector<std::string>{"chdir /app", "run key?", "mutex", "port", "event library", "message loop"}));
}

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

TEST_F(StartupTest, ExistingFilesAreNeverReplacedAlsoEmptyOrDamagedOnes) {
  fs.files["/app/ProcessEvent64.dll"] = "";
  fs.files["/app/config.json"] = "";
  fs.files["/app/zobrin.json"] = "{\"Targets\":[";
  EXPECT_EQ(start(), 0);
  EXPECT_EQ(fs.files["/app/ProcessEvent64.dll"], "");
  EXPECT_EQ(fs.files["/app/config.json"], "");
  EXPECT_EQ(fs.files["/app/zobrin.json"], "{\"Targets\":[");
  EXPECT_EQ(ctx.settings, zobrinConfig{}) << "an unreadable settings text gives the built-in defaults";
  EXPECT_FALSE(ctx.catalogue.Targets);
  // With RunAllStop off the start-up notification comes before the loop.
  EXPECT_EQ(platform.toasts, std::vector<std::string>{"실행안내|바람솔's 하로비가 실행되었습니다."});
  EXPECT_EQ(std::vector<std::string>(platform.log.end() - 2, platform.log.end()),
            (std::vector<std::string>{"toast", "message loop"}));
}

TEST_F(StartupTest, AFailedWriteLeavesTheRemainingFilesForThisStart) {
  fs.failWrites.insert("/app/ProcessEvent64.dll");
  EXPECT_EQ(start(), 0);
  EXPECT_FALSE(fs.files.count("/app/config.json"));
  EXPECT_FALSE(fs.files.count("/app/zobrin.json"));
  EXPECT_EQ(ctx.settings, zobrinConfig{});
}

TEST_F(StartupTest, UnknownExecutablePathWritesNothingAndStaysInPlace) {
  platform.exePath.reset();
  EXPECT_EQ(start(), 0);
  EXPECT_EQ(fs.cwd, "/work");
  EXPECT_TRUE(ctx.exeDir.empty());
  EXPECT_TRUE(ctx.exeName.empty());
  EXPECT_EQ(fs.files.size(), 1u) << "only the icon";
}

TEST_F(StartupTest, WorkingDirectoryAlreadyThereIsNotChanged) {
  fs.cwd = "/app";
  EXPECT_EQ(start(), 0);
  EXPECT_EQ(platform.log.front(), "run key?");
}

TEST_F(StartupTest, UnloadableEventLibraryShowsTheMessageAndEnds) {
  platform.dllError = Error::of("DLL Load failed");
  EXPECT_EQ(start(), 0);
  EXPECT_EQ(platform.msgBox, "::알림::|ProcessEvent.dll 을 로드할 수 없습니다.|0");
  EXPECT_EQ(platform.log.back(), "message box");
  EXPECT_TRUE(platform.toasts.empty());
}

TEST_F(StartupTest, NoFreePortMeansTheBuiltInPort) {
  platform.port.reset();
  EXPECT_EQ(start(), 0);
  EXPECT_EQ(ctx.consolePort, 30111);
  EXPECT_EQ(platform.initPort, 30111);
}

TEST_F(StartupTest, ExitRoutineOpensTheHomePageFirstThenStopsTheLibrary) {
  EXPECT_EQ(start(), 0);
  platform.log.clear();
  try {
    shutdownZOBRIN(ctx, platform);
    FAIL() << "the exit routine returned";
  } catch (const ExitCalled& e) {
    EXPECT_EQ(e.status, 0);
  }
  EXPECT_EQ(platform.log,
            (std::vector<std::string>{std::string("open ") + kHomePage, "event library stopped", "exit 0"}));
}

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

}  // namespace

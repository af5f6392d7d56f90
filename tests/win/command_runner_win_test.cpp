// The launchers for real under Wine: quoting read back by a program that
// reports its arguments, cmd.exe's handling of hostile names, output
// capture, exit codes and start failures, the tools' folder and
// environment, and plug-ins started under the desktop shell.
#include "control/command_runner_win.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "control/shell_parent.h"
#include "control/tool_launch_win.h"
#include "data/json_writer.h"
#include "tests/win/argv_json.h"
#include "win/win_text_win.h"

namespace {

std::string probeSource() {
  const char* path = std::getenv("ZOBRIN_ARGV_PROBE");
  return path ? path : "";
}

// A copy of the probe in a folder of its own under the temporary folder.
class ProbeFolder {
 public:
  explicit ProbeFolder(const std::wstring& name) {
    wchar_t temp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temp);
    dir_ = std::wstring(temp) + name;
    ::CreateDirectoryW(dir_.c_str(), nullptr);
    exe_ = dir_ + L"\\argprobe.exe";
    ok_ = ::CopyFileW(widen(probeSource()).c_str(), exe_.c_str(), FALSE) != FALSE;
  }
  ~ProbeFolder() {
    ::DeleteFileW(exe_.c_str());
    ::RemoveDirectoryW(dir_.c_str());
  }
  bool ok() const { return ok_; }
  std::string exe() const { return narrow(exe_); }
  std::wstring dir() const { return dir_; }

 private:
  std::wstring dir_, exe_;
  bool ok_ = false;
};

// A tool's child reads nothing, writes both its channels to the one output
// (or the null device), and inherits those handles alone, each named once,
// as some versions of Windows require of the list.
TEST(ToolLaunch, TheChildIsGivenTheNullDeviceAndTheOutputAndInheritsThemOnly) {
  HANDLE nul = reinterpret_cast<HANDLE>(0x10);
  HANDLE pipe = reinterpret_cast<HANDLE>(0x20);
  const ToolChildHandles quiet = toolChildHandles(nul, nullptr);
  EXPECT_EQ((std::vector<HANDLE>{quiet.input, quiet.output, quiet.error}), (std::vector<HANDLE>{nul, nul, nul}));
  EXPECT_EQ(quiet.inherited, (std::vector<HANDLE>{nul}));
  const ToolChildHandles captured = toolChildHandles(nul, pipe);
  EXPECT_EQ((std::vector<HANDLE>{captured.input, captured.output, captured.error}),
            (std::vector<HANDLE>{nul, pipe, pipe}));
  EXPECT_EQ(captured.inherited, (std::vector<HANDLE>{nul, pipe}));
}

TEST(CommandRunner, ArgumentsArriveExactlyAsGiven) {
  ASSERT_FALSE(probeSource().empty()) << "ZOBRIN_ARGV_PROBE names the probe";
  ProbeFolder folder(L"zobrin 인자 probe");  // blanks and Hangul in the program's path
  ASSERT_TRUE(folder.ok());
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"plain"},
      {"-mode silent -hide"},
      {""},
      {"", "", "x"},
      {"say \"hi\"", "a\"b", "\""},
      {"C:\\trailing\\", "C:\\with blank\\", "two\\\\", "\\\\server\\share dir\\\\"},
      {"a\\\"b", "tab\there", "한글 인자", "&|<>^%!()"},
  };
  WinCommandRunner runner;
  for (const auto& args : cases) {
    CommandArguments given(args.begin(), args.end());
    const CommandOutput out = runner.execCommandOutput(folder.exe(), given);
    EXPECT_FALSE(out.error) << out.error.text();
    EXPECT_EQ(out.output, argumentsAsJson(args)) << buildCommandLine(folder.exe(), given);
  }
}

// A stored line read with this computer's files, its program started with
// the rest of the line as it stands: the program reads what the line says.
TEST(CommandRunner, AStoredLineReachesItsProgramAsWindowsReadsIt) {
  ASSERT_FALSE(probeSource().empty()) << "ZOBRIN_ARGV_PROBE names the probe";
  ProbeFolder folder(L"zobrin 저장 probe.exe dir");  // a blank, Hangul and ".exe" in the folder's name
  ASSERT_TRUE(folder.ok());
  WinCommandRunner runner;
  EXPECT_TRUE(runner.isProgramFile(folder.exe()));
  EXPECT_FALSE(runner.isProgramFile(narrow(folder.dir())));
  EXPECT_FALSE(runner.isProgramFile(narrow(folder.dir()) + "\\gone.exe"));
  const auto isFile = [&runner](const std::string& path) { return runner.isProgramFile(path); };
  const struct {
    std::string line;
    std::vector<std::string> args;
  } cases[] = {
      {folder.exe() + " /s -k ebiz", {"/s", "-k", "ebiz"}},
      {folder.exe() + "  -k\t\"a b\"  ", {"-k", "a b"}},
      {"\"" + folder.exe() + "\" -tray \"a b\" x\\\"y \"c\\\\\" 한글", {"-tray", "a b", "x\"y", "c\\", "한글"}},
      {"\"" + folder.exe() + "\"-tray", {"-tray"}},
      {folder.exe(), {}},
  };
  for (const auto& c : cases) {
    const StoredCommand read = readCommandLine(c.line, isFile);
    ASSERT_EQ(read.problem, StoredCommand::Problem::none) << c.line;
    EXPECT_EQ(read.program, folder.exe()) << c.line;
    CommandArguments tail;
    if (!read.arguments.empty()) tail.push_back(CommandArgument::verbatim(read.arguments));
    const CommandOutput out = runner.execCommandOutput(read.program, tail);
    EXPECT_FALSE(out.error) << out.error.text();
    EXPECT_EQ(out.output, argumentsAsJson(c.args)) << c.line;
  }
}

TEST(CommandRunner, CmdHandsEveryHostileNameOverAsOneLiteralArgument) {
  // A plain path, and one that cmd.exe can take only in quotes.
  ProbeFolder plain(L"zobrin-cmd-probe");
  ProbeFolder quoted(L"zobrin cmd (probe) & co");
  ASSERT_TRUE(plain.ok());
  ASSERT_TRUE(quoted.ok());
  WinCommandRunner runner;
  // The tools work in the system folder: a redirection would land there.
  const std::wstring redirected = widen(runner.systemTools().path("zobrin-redirected.txt"));
  ::DeleteFileW(redirected.c_str());

  const std::vector<std::string> names = {
      "Spooler",
      "two words",
      "a&b",
      "a && echo INJECTED",
      "a|findstr x",
      "a<nul",
      "a>zobrin-redirected.txt",
      "a 2>zobrin-redirected.txt",
      "a^b",
      "^",
      "%PATH%",
      "%",
      "%%",
      "%=C:%",
      "%OS% ^(x) |svc",
      "a% b",
      "%\t%",
      "!PATH!",
      "!",
      "(x)",
      ")",
      "\"",
      "\"quoted\"",
      "\" & echo INJECTED & \"",
      "a\"b&c\"d",
      "trail\\",
      "trail \\",
      "",
      " ",
      "한글 서비스 & 이름",
      "a\tb",
      "\\\" & echo INJECTED",
  };
  const std::string cmd = runner.systemTools().path("cmd.exe");
  // Wine's cmd.exe now and then cannot use the program it has found: when
  // its CreateProcessW fails it says that it does not recognise the
  // command (exit status 9009), and when its look at the program's type
  // fails it takes the probe for a windowed program, does not wait for it
  // and ends with 0 before the probe has written anything. Either try
  // tells nothing about the argument, so it is made again, and said. A
  // name that really split the line fails the same way every time, and
  // the last try's outcome is the one checked.
  const auto throughCmd = [&](const ProbeFolder& folder, const CommandArguments& args) {
    CommandOutput out;
    for (int attempt = 1;; ++attempt) {
      out = runner.execCommandOutput(cmd, args);
      const bool notLaunched = out.error && out.error.text().find("exit status 9009") != std::string::npos &&
                               out.output.find("Can't recognize") != std::string::npos;
      const bool notWaitedFor = !out.error && out.output.empty();
      if (!(notLaunched || notWaitedFor) || attempt == 3) return out;
      std::printf("[measured] cmd.exe %s the probe (try %d, the file %s): %s\n",
                  notLaunched ? "did not launch" : "did not wait for", attempt,
                  ::GetFileAttributesW(widen(folder.exe()).c_str()) == INVALID_FILE_ATTRIBUTES ? "missing" : "there",
                  out.output.c_str());
      ::Sleep(200);
    }
  };
  for (const ProbeFolder* folder : {&plain, &quoted}) {
    for (const std::string& name : names) {
      const std::optional<CommandArguments> args = interpreterCommand({folder->exe()}, name);
      ASSERT_TRUE(args) << name;
      const CommandOutput out = throughCmd(*folder, *args);
      EXPECT_FALSE(out.error) << name << ": " << out.error.text();
      EXPECT_EQ(out.output, argumentsAsJson({name})) << name << " as " << buildCommandLine(cmd, *args);
      EXPECT_EQ(::GetFileAttributesW(redirected.c_str()), INVALID_FILE_ATTRIBUTES) << name << " redirected";
    }
    // With words after the name, as taskkill /IM NAME /F /FI "SESSION eq 1" has.
    const std::optional<CommandArguments> args =
        interpreterCommand({folder->exe(), "/IM"}, "a b&c.exe", {"/F", "/FI", "SESSION eq 1"});
    ASSERT_TRUE(args);
    EXPECT_EQ(throughCmd(*folder, *args).output,
              argumentsAsJson({"/IM", "a b&c.exe", "/F", "/FI", "SESSION eq 1"}))
        << buildCommandLine(cmd, *args);
  }
}

TEST(CommandRunner, OutputHoldsBothChannelsInOrderAlsoOnAFailingExit) {
  WinCommandRunner runner;
  const CommandOutput out =
      runner.execCommandOutput("cmd.exe", {"/C", "(echo one)&(echo two 1>&2)&(echo three)&exit /b 3"});
  ASSERT_TRUE(out.error);
  EXPECT_NE(out.error.text().find("exit status 3"), std::string::npos) << out.error.text();
  const std::size_t one = out.output.find("one"), two = out.output.find("two"), three = out.output.find("three");
  ASSERT_NE(three, std::string::npos) << out.output;
  EXPECT_LT(one, two);
  EXPECT_LT(two, three);

  // More than a pipe holds: read while the program writes.
  const std::string filler(100, 'x');
  const CommandOutput many =
      runner.execCommandOutput("cmd.exe", {"/C", "for /L %i in (1,1,1000) do @echo line %i " + filler});
  EXPECT_FALSE(many.error) << many.error.text();
  EXPECT_GT(many.output.size(), 100u * 1000);
  EXPECT_EQ(many.output.find("line 1 "), 0u);
  EXPECT_NE(many.output.rfind("line 1000 " + filler), std::string::npos);

  const CommandOutput clean = runner.execCommandOutput("cmd", {"/C", "echo found through PATHEXT"});
  EXPECT_FALSE(clean.error) << clean.error.text();
  EXPECT_NE(clean.output.find("found through PATHEXT"), std::string::npos);
}

TEST(CommandRunner, RunReportsTheExitCodeAndStartDoesNotWait) {
  WinCommandRunner runner;
  EXPECT_FALSE(runner.execCommandRun("cmd.exe", {"/C", "exit /b 0"}));
  EXPECT_EQ(runner.execCommandRun("cmd.exe", {"/C", "exit /b 0"}).exitCode, 0u);
  const CommandExit failed = runner.execCommandRun("cmd.exe", {"/C", "exit /b 7"});
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed.exitCode, 7u);
  EXPECT_NE(failed.error.text().find("exit status 7"), std::string::npos) << failed.error.text();
  EXPECT_FALSE(runner.execCommandRun("zobrin-no-such-program.exe", {}).exitCode) << "a program that never ran";
  EXPECT_FALSE(runner.execCommandStart("cmd.exe", {"/C", "exit /b 7"})) << "the exit code is not waited for";

  // Standard input is the null device: a program reading it ends at once.
  const CommandOutput read = runner.execCommandOutput("cmd.exe", {"/C", "set /p x=& echo after input"});
  EXPECT_NE(read.output.find("after input"), std::string::npos) << read.output;
}

TEST(CommandRunner, MissingProgramIsAStartError) {
  WinCommandRunner runner;
  for (const std::string& program :
       {std::string("zobrin-no-such-program.exe"), std::string("C:\\no\\such\\agent.exe"),
        std::string("\"C:\\windows\\system32\\cmd.exe\""), std::string("C:\\Program Files\\Vendor\\agent.exe /tray")}) {
    EXPECT_TRUE(runner.execCommandRun(program, {})) << program;
    // Marked as a missing file, which the activity words for the user.
    EXPECT_TRUE(runner.execCommandRun(program, {}).error.isMissingFile()) << program;
    EXPECT_TRUE(runner.execCommandStart(program, {}).isMissingFile()) << program;
    const CommandOutput out = runner.execCommandOutput(program, {});
    EXPECT_TRUE(out.error) << program;
    EXPECT_TRUE(out.output.empty());
  }
}

TEST(CommandRunner, ToolsRunFromTheSystemFolderWorkThereAndSearchNoWorkingFolder) {
  WinCommandRunner runner;
  const SystemTools& tools = runner.systemTools();
  wchar_t system[MAX_PATH];
  const UINT n = ::GetSystemDirectoryW(system, MAX_PATH);
  ASSERT_GT(n, 0u);
  EXPECT_EQ(tools.folder, narrow(std::wstring(system, n)));
  // Wine's taskkill takes no /FI, and Wine has one session.
  EXPECT_FALSE(tools.session) << "under Wine";

  const CommandOutput out =
      runner.execCommandOutput(tools.path("cmd.exe"), {"/D", "/C", "cd & set NoDefaultCurrentDirectoryInExePath"});
  EXPECT_FALSE(out.error) << out.error.text();
  EXPECT_EQ(out.output, tools.folder + "\r\nNoDefaultCurrentDirectoryInExePath=1\r\n");
  // The rest of the environment is this process's own.
  ::SetEnvironmentVariableW(L"ZOBRIN_RUNNER_TEST", L"가나 다");
  const CommandOutput own = runner.execCommandOutput(tools.path("cmd.exe"), {"/D", "/C", "set ZOBRIN_RUNNER_TEST"});
  ::SetEnvironmentVariableW(L"ZOBRIN_RUNNER_TEST", nullptr);
  EXPECT_EQ(own.output.find("ZOBRIN_RUNNER_TEST="), 0u) << own.output;
}

std::string readFile(const std::wstring& path) {
  std::string bytes;
  const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return bytes;
  char buffer[4096];
  DWORD got = 0;
  while (::ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
  ::CloseHandle(file);
  return bytes;
}

// A copy of the stand-in plug-in in a folder of its own, which logs its
// arguments and its parent to files there; ended with the folder.
class PluginFolder {
 public:
  explicit PluginFolder(const std::wstring& name) {
    wchar_t temp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temp);
    dir_ = std::wstring(temp) + name;
    ::CreateDirectoryW(dir_.c_str(), nullptr);
    exe_ = dir_ + L"\\zobrin-rights-plugin.exe";
    const char* source = std::getenv("ZOBRIN_TEST_PLUGIN");
    ok_ = source && ::CopyFileW(widen(source).c_str(), exe_.c_str(), FALSE);
    ::DeleteFileW(log().c_str());
    ::DeleteFileW(parentLog().c_str());
    // The plug-in takes this process's environment.
    ::SetEnvironmentVariableW(L"ZOBRIN_PLUGIN_LOG", log().c_str());
    ::SetEnvironmentVariableW(L"ZOBRIN_PLUGIN_PARENT_LOG", parentLog().c_str());
  }
  ~PluginFolder() {
    ::SetEnvironmentVariableW(L"ZOBRIN_PLUGIN_LOG", nullptr);
    ::SetEnvironmentVariableW(L"ZOBRIN_PLUGIN_PARENT_LOG", nullptr);
    const std::string parent = readFile(parentLog());
    if (const std::size_t at = parent.find("\"pid\":"); at != std::string::npos) {
      if (HANDLE p = ::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, std::stoul(parent.substr(at + 6)))) {
        ::TerminateProcess(p, 0);
        ::WaitForSingleObject(p, 5000);
        ::CloseHandle(p);
      }
    }
    for (const std::wstring& f : {exe_, log(), parentLog()}) ::DeleteFileW(f.c_str());
    ::RemoveDirectoryW(dir_.c_str());
  }
  bool ok() const { return ok_; }
  std::string exe() const { return narrow(exe_); }
  std::string dir() const { return narrow(dir_); }
  std::wstring log() const { return dir_ + L"\\arguments.log"; }
  std::wstring parentLog() const { return dir_ + L"\\parent.log"; }
  // What the plug-in logged once it runs, or nothing within the time.
  std::string awaitLog(DWORD ms) const {
    for (DWORD waited = 0;; waited += 50) {
      const std::string bytes = readFile(log());
      if (!bytes.empty() || waited >= ms) return bytes;
      ::Sleep(50);
    }
  }

 private:
  std::wstring dir_, exe_;
  bool ok_ = false;
};

std::string jsonText(const std::string& text) {
  std::string out;
  json::writeString(out, text);
  return out;
}

TEST(CommandRunner, APlugInStartsAsAChildOfTheSessionsShellInItsOwnFolder) {
  PluginFolder plugin(L"zobrin 권한 plugin");
  ASSERT_TRUE(plugin.ok()) << "ZOBRIN_TEST_PLUGIN names the stand-in";
  WinCommandRunner runner;
  const Error e = runner.execCommandStartAsUser(plugin.exe(), {"-mode silent"});
  ASSERT_FALSE(e) << e.text();
  EXPECT_EQ(plugin.awaitLog(20000), "[\"-mode silent\"]\n");
  const std::string parent = readFile(plugin.parentLog());
  EXPECT_NE(parent.find("\"parentExe\":\"explorer.exe\""), std::string::npos) << parent;
  EXPECT_EQ(parent.find("\"parent\":" + std::to_string(::GetCurrentProcessId()) + ","), std::string::npos) << parent;
  EXPECT_NE(parent.find("\"cwd\":" + jsonText(plugin.dir())), std::string::npos) << parent;
}

// Shells as a test stages them.
class StagedShells final : public ShellProcesses {
 public:
  std::vector<ShellCandidate> shells;
  int lists = 0;
  std::vector<ShellCandidate> list() override {
    ++lists;
    return shells;
  }
  std::uint32_t ownSession() override { return 1; }
};

TEST(CommandRunner, WithoutAShellOfTheUsersRightsAPlugInIsNotStartedAndTheErrorSaysWhy) {
  ShellCandidate elevated;
  elevated.processId = 64;
  elevated.sessionId = 1;
  elevated.rights = ShellCandidate::Rights::elevated;
  const struct {
    const char* what;
    std::vector<ShellCandidate> shells;
    std::string reason;
    bool waited;
  } cases[] = {
      {"none", {}, "세션 1에 윈도 탐색기(explorer.exe)가 없음", true},
      {"elevated", {elevated}, "세션 1의 윈도 탐색기(PID 64)가 관리자 권한으로 실행 중", false},
  };
  for (const auto& c : cases) {
    PluginFolder plugin(L"zobrin 권한 refused");
    ASSERT_TRUE(plugin.ok());
    StagedShells shells;
    shells.shells = c.shells;
    ShellParentFinder::Patience patience;
    patience.within = std::chrono::milliseconds(300);
    patience.every = std::chrono::milliseconds(100);
    WinCommandRunner runner(shells, patience);
    const Error e = runner.execCommandStartAsUser(plugin.exe(), {"-tray"});
    EXPECT_EQ(e.text(), std::string(kUserStartRefused) + c.reason) << c.what;
    EXPECT_EQ(shells.lists > 1, c.waited) << c.what;
    EXPECT_EQ(plugin.awaitLog(2000), "") << c.what << ": nothing started";
  }
}

}  // namespace

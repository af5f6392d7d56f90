// The launchers for real under Wine: quoting read back by a program that
// reports its arguments, cmd.exe's handling of hostile names, output
// capture, exit codes and start failures.
#include "control/command_runner_win.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>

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

TEST(CommandRunner, CmdHandsEveryHostileNameOverAsOneLiteralArgument) {
  ProbeFolder folder(L"zobrin-cmd-probe");  // cmd.exe reads a plain path as its command
  ASSERT_TRUE(folder.ok());
  wchar_t cwd[MAX_PATH];
  ::GetCurrentDirectoryW(MAX_PATH, cwd);
  const std::wstring redirected = std::wstring(cwd) + L"\\zobrin-redirected.txt";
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
  WinCommandRunner runner;
  for (const std::string& name : names) {
    const std::optional<CommandArguments> args = interpreterCommand({folder.exe()}, name);
    ASSERT_TRUE(args) << name;
    const CommandOutput out = runner.execCommandOutput("cmd.exe", *args);
    EXPECT_FALSE(out.error) << name << ": " << out.error.text();
    EXPECT_EQ(out.output, argumentsAsJson({name})) << name << " as " << buildCommandLine("cmd.exe", *args);
    EXPECT_EQ(::GetFileAttributesW(redirected.c_str()), INVALID_FILE_ATTRIBUTES) << name << " redirected";
  }
  // With a word after the name, as taskkill /IM NAME /F has.
  const std::optional<CommandArguments> args = interpreterCommand({folder.exe(), "/IM"}, "a b&c.exe", {"/F"});
  ASSERT_TRUE(args);
  EXPECT_EQ(runner.execCommandOutput("cmd.exe", *args).output, argumentsAsJson({"/IM", "a b&c.exe", "/F"}));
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
    EXPECT_TRUE(runner.execCommandStart(program, {})) << program;
    const CommandOutput out = runner.execCommandOutput(program, {});
    EXPECT_TRUE(out.error) << program;
    EXPECT_TRUE(out.output.empty());
  }
}

}  // namespace

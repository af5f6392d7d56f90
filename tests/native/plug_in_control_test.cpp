// Stopping and starting plug-ins against a fake inventory, a runner that
// records every command and a recording notifier.
#include "control/plug_in_control.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>

#include "control/inventory.h"
#include "control/protected_names.h"
#include "control/shell_parent.h"
#include "tests/native/fake_app.h"

namespace {

using Entries = std::vector<oneTarget>;

Win32_Process proc(std::string name, std::string commandLine = "") {
  Win32_Process p;
  p.Name = std::move(name);
  p.CommandLine = std::move(commandLine);
  return p;
}

Win32_Service svc(std::string name, bool acceptStop, std::string path = "") {
  Win32_Service s;
  s.Name = std::move(name);
  s.AcceptStop = acceptStop;
  s.PathName = std::move(path);
  return s;
}

oneTarget entry(std::string site, std::vector<Win32_Process> processes, std::vector<Win32_Service> services = {},
                std::vector<Win32_Service> refusing = {}) {
  return {std::move(site), std::move(processes), std::move(services), std::move(refusing)};
}

// The fake runner's system folder and session.
const std::string kSystem = R"(C:\Windows\system32\)";
const std::vector<std::string> kNetStop{kSystem + "net.exe", "stop"};
const std::vector<std::string> kNetStart{kSystem + "net.exe", "start"};
const std::vector<std::string> kTaskkill{kSystem + "taskkill.exe", "/IM"};
const std::vector<std::string> kKillTail{"/F", "/FI", "SESSION eq 1"};

std::string cmd(const std::vector<std::string>& words, const std::string& literal,
                const std::vector<std::string>& tail = {}) {
  return buildCommandLine(kSystem + "cmd.exe", *interpreterCommand(words, literal, tail));
}

class ControlTest : public ::testing::Test, protected FakeApp {
 protected:
  ControlTest() {
    ctx.settings.UseWinNoti = true;
    runner.respond = [this](const RunnerCall& call) {
      // The settings lock is held only for the one read of the setting.
      if (!ctx.settingsLock.try_lock())
        settingsLockedDuringCommand = true;
      else
        ctx.settingsLock.unlock();
      if (onCommand) onCommand(call);
      return CommandOutput{};
    };
  }

  std::vector<std::string> commands() {
    std::vector<std::string> lines;
    for (const RunnerCall& c : runner.calls()) lines.push_back(c.kind + " " + c.commandLine());
    return lines;
  }
  std::vector<std::string> messages() {
    std::vector<std::string> texts;
    for (const Notification& n : notifier.toasts) texts.push_back(n.title + ": " + n.message);
    return texts;
  }

  std::function<void(const RunnerCall&)> onCommand;
  bool settingsLockedDuringCommand = false;
};

const std::string kStopCaveat = " 일부 서비스나 프로세스는 정지되지 못할 수 있습니다.";
const std::string kOneOfEachStopped =
    "1 개의 프로그램과 1 개의 서비스가 정지되었으며 1 개의 정지불가 서비스를 제거하였습니다." + kStopCaveat;

// ---- stop ----

TEST_F(ControlTest, StopWithNoEntriesTakesBothInventoriesAndDoesNothing) {
  wmi.processes = {proc("agent.exe")};
  processSvcStop(ctx, {}, {});
  EXPECT_EQ(wmi.queries().size(), 2u);
  EXPECT_TRUE(runner.calls().empty());
  EXPECT_TRUE(notifier.toasts.empty());
}

TEST_F(ControlTest, StopEndsEachRunningNameOnceAndStopsOnlyRunningStoppableServices) {
  wmi.processes = {proc("agent.exe"), proc("agent.exe"), proc("Other.exe"), proc("agent.exe")};
  wmi.services = {svc("Vsvc", true), svc("Idle", false), svc("Guard", false)};
  const std::vector<oneTarget> entries = {
      entry("A", {proc("agent.exe"), proc("missing.exe")}, {svc("Vsvc", false), svc("Idle", true)}),
      entry("B", {proc("agent.exe"), proc("other.exe")}, {svc("Vsvc", true), svc("Absent", true)},
            {svc("Guard", true)}),
  };
  processSvcStop(ctx, entries, {});
  EXPECT_EQ(commands(), (std::vector<std::string>{
                            "run " + cmd(kNetStop, "Vsvc"),
                            "run " + cmd(kTaskkill, "agent.exe", kKillTail),
                        }))
      << "stopped, missing and refusing services get no stop; other.exe differs in case";
  EXPECT_EQ(messages(), (std::vector<std::string>{"플러그인 정지: 사이트 2곳\n1 개의 프로그램과 1 개의 서비스가 "
                                                  "정지되었습니다." +
                                                  kStopCaveat}));
  EXPECT_EQ(installed.reads, 0) << "RemoveNSSvc is off";
  EXPECT_FALSE(settingsLockedDuringCommand);
}

TEST_F(ControlTest, StopRunsUninstallersThenServiceStopsThenProcessEnds) {
  ctx.settings.RemoveNSSvc = true;
  wmi.processes = {proc("agent.exe")};
  wmi.services = {svc("Vsvc", true), svc("Guard", false, R"(C:\Program Files\Vendor\svc.exe -k run)")};
  installed.answer.list = {
      {"{X}", "Other", R"(C:\Other\)", R"(C:\Other\uninst.exe)"},
      {"{V}", "Vendor", R"(C:\Program Files\Vendor\)", R"(C:\Program Files\Vendor\uninst.exe -silent)"}};
  processSvcStop(ctx, Entries{entry("A", {proc("agent.exe")}, {svc("Vsvc", true)}, {svc("Guard", true)})}, {});
  EXPECT_EQ(commands(), (std::vector<std::string>{
                            R"(start "C:\Program Files\Vendor\uninst.exe" -silent)",
                            "run " + cmd(kNetStop, "Vsvc"),
                            "run " + cmd(kTaskkill, "agent.exe", kKillTail),
                        }));
  EXPECT_EQ(messages(), (std::vector<std::string>{"플러그인 정지: A\n" + kOneOfEachStopped}));
}

// Only the program that owns the service's folder is uninstalled: its
// location is that folder or a parent of it, the longest one wins, and the
// uninstall string starts as Windows would start it.
TEST(Removal, TheProgramInstalledInTheServicesFolderOrTheNearestParentIsUninstalled) {
  const std::set<std::string> files = {
      R"(C:\Windows\system32\MsiExec.exe)", R"(C:\Program Files\Vendor\uninst.exe)", R"(C:\Vendor\u.exe)",
      R"(C:\Vendor\Agent\u2.exe)",          R"(C:\Vendor\a.exe b\svc.exe)",          R"(C:\Vendor\t.bat)",
  };
  const struct {
    const char* what;
    std::string path;
    std::vector<uninstRegistData> programs;
    std::vector<std::string> started;  // commands; empty when nothing is removed
    std::optional<CommandOutcome> skipped = std::nullopt;  // of an uninstall string that does not start
  } cases[] = {
      {"a location that only begins the folder's name",
       R"(C:\VendorTools\svc.exe)",
       {{"1", "", R"(C:\Vendor)", R"(C:\Vendor\u.exe /x)"}},
       {}},
      {"the longest of nested locations, whatever the list order",
       R"(C:\Vendor\Agent\bin\svc.exe)",
       {{"1", "", R"(C:\Vendor\)", R"(C:\Vendor\u.exe)"},
        {"2", "", R"(C:\Vendor\Agent)", R"(C:\Vendor\Agent\u2.exe /quiet)"},
        {"3", "", R"(C:\Vendor\Agent\bin\more)", R"(C:\Vendor\u.exe)"}},
       {R"(start C:\Vendor\Agent\u2.exe /quiet)"}},
      {"the first program of one location",
       R"(C:\Vendor\svc.exe)",
       {{"1", "", R"(C:\Vendor)", R"(C:\Vendor\u.exe /one)"}, {"2", "", R"(C:\Vendor\)", R"(C:\Vendor\u.exe /two)"}},
       {R"(start C:\Vendor\u.exe /one)"}},
      {"a drive's root never matches",
       R"(C:\svc.exe)",
       {{"1", "", R"(C:\)", R"(C:\Vendor\u.exe)"}, {"2", "", "C:", R"(C:\Vendor\u.exe)"}},
       {}},
      {"empty locations never match",
       R"(C:\Vendor\svc.exe)",
       {{"1", "", "", R"(C:\Vendor\u.exe)"},
        {"2", "", "  ", R"(C:\Vendor\u.exe)"},
        {"3", "", R"(\)", R"(C:\Vendor\u.exe)"}},
       {}},
      {"blanks and one closing separator aside",
       R"(C:\Vendor\svc.exe)",
       {{"1", "", R"( C:\Vendor\ )", R"(C:\Vendor\u.exe)"}},
       {R"(start C:\Vendor\u.exe)"}},
      {"letter case counts", R"(c:\vendor\svc.exe)", {{"1", "", R"(C:\Vendor\)", R"(C:\Vendor\u.exe)"}}, {}},
      {"a quoted PathName with arguments",
       R"("C:\Program Files\Vendor\svc.exe" -k "C:\Other Place\x")",
       {{"1", "", R"(C:\Other Place)", R"(C:\Vendor\u.exe)"},
        {"2", "", R"(C:\Program Files\Vendor)",
         R"("C:\Program Files\Vendor\uninst.exe" /S _?=C:\Program Files\Vendor)"}},
       {R"(start "C:\Program Files\Vendor\uninst.exe" /S _?=C:\Program Files\Vendor)"}},
      {"an unquoted PathName whose arguments hold a path",
       R"(C:\Program Files\Vendor\svc.exe --config C:\Other\svc.ini)",
       {{"1", "", R"(C:\Other)", R"(C:\Vendor\u.exe)"}},
       {}},
      {"the service's file decides where its path ends",
       R"(C:\Vendor\a.exe b\svc.exe -x)",
       {{"1", "", R"(C:\Vendor)", R"(C:\Vendor\u.exe /parent)"},
        {"2", "", R"(C:\Vendor\a.exe b)", R"(C:\Vendor\u.exe /own)"}},
       {R"(start C:\Vendor\u.exe /own)"}},
      {"a driver's path names its folder as it stands",
       R"(C:\Vendor\drivers\guard.sys)",
       {{"1", "", R"(C:\Vendor)", R"(C:\Vendor\u.exe)"}},
       {R"(start C:\Vendor\u.exe)"}},
      {"an MsiExec uninstall string runs the system's msiexec",
       R"(C:\Vendor\svc.exe)",
       {{"1", "", R"(C:\Vendor)", "MsiExec.exe /X{12345678-ABCD-4000-8000-0123456789AB}"}},
       {R"(start C:\Windows\system32\MsiExec.exe /X{12345678-ABCD-4000-8000-0123456789AB})"}},
      {"a bare name that is not in the system folder",
       R"(C:\Vendor\svc.exe)",
       {{"1", "", R"(C:\Vendor)", "uninst.exe -x"}},
       {},
       kOutcomeProgramNotFound},
      {"an uninstaller that is gone",
       R"(C:\Vendor\svc.exe)",
       {{"1", "", R"(C:\Vendor)", R"(C:\Vendor\gone.exe /x)"}},
       {},
       kOutcomeProgramNotFound},
      {"a batch file",
       R"(C:\Vendor\svc.exe)",
       {{"1", "", R"(C:\Vendor)", R"(C:\Vendor\t.bat /x)"}},
       {},
       kOutcomeNotExe},
      {"the owner has no uninstall string, and its parent's is not taken",
       R"(C:\Vendor\Agent\svc.exe)",
       {{"1", "", R"(C:\Vendor\Agent\)", " "}, {"2", "", R"(C:\Vendor)", R"(C:\Vendor\u.exe)"}},
       {}},
      {"an empty path is skipped", "", {{"1", "", R"(C:\Vendor)", R"(C:\Vendor\u.exe)"}}, {}},
  };
  for (const auto& c : cases) {
    FakeApp app;
    app.runner.isFile = [&files](const std::string& path) { return files.count(path) > 0; };
    app.ctx.settings.RemoveNSSvc = true;
    app.ctx.settings.UseWinNoti = true;
    app.wmi.services = {svc("Guard", false, c.path)};
    app.installed.answer.list = c.programs;
    processSvcStop(app.ctx, Entries{entry("A", {}, {}, {svc("Guard", true)})}, activityEvent("전체 정지"));
    std::vector<std::string> started;
    for (const RunnerCall& call : app.runner.calls()) started.push_back(call.kind + " " + call.commandLine());
    EXPECT_EQ(started, c.started) << c.what;
    const std::vector<ActivityCommand> noted = app.ctx.activity.newestFirst()[0].Commands;
    if (!c.skipped) {
      EXPECT_EQ(noted.size(), c.started.size()) << c.what;
    } else {
      EXPECT_EQ(noted, (std::vector<ActivityCommand>{{c.programs[0].UninstallString, *c.skipped}})) << c.what;
    }
    if (c.started.empty()) {
      EXPECT_TRUE(app.notifier.toasts.empty()) << c.what << ": a skipped uninstaller is not counted";
    } else {
      ASSERT_EQ(app.notifier.toasts.size(), 1u) << c.what;
      EXPECT_EQ(app.notifier.toasts[0].message,
                "A\n0 개의 프로그램과 0 개의 서비스가 정지되었으며 1 개의 정지불가 "
                "서비스를 제거하였습니다." +
                    kStopCaveat)
          << c.what;
    }
  }
}

TEST_F(ControlTest, StopSurvivesFailedListsAndOmitsNamesCmdCannotCarry) {
  ctx.settings.RemoveNSSvc = true;
  installed.answer.error = Error::of("RegOpenKeyExW: access denied");
  wmi.processError = Error::of("WMI refused");
  wmi.processes = {proc("agent.exe")};
  wmi.services = {svc("Vendor & Co svc", true), svc("bad\nname", true), svc("Guard", false, R"(C:\V\s.exe)")};
  processSvcStop(ctx,
                 Entries{entry("A", {proc("agent.exe")}, {svc("Vendor & Co svc", true), svc("bad\nname", true)},
                               {svc("Guard", true)})},
                 {});
  EXPECT_EQ(commands(), (std::vector<std::string>{"run " + cmd(kNetStop, "Vendor & Co svc")}));
  EXPECT_EQ(
      messages(),
      (std::vector<std::string>{"플러그인 정지: A\n0 개의 프로그램과 1 개의 서비스가 정지되었습니다." + kStopCaveat}));

  // Both inventories failed: nothing runs and nothing is shown.
  FakeRunner quiet;
  AppContext quietCtx{fs, quiet, notifier, wmi, installed};
  wmi.serviceError = Error::of("WMI refused");
  processSvcStop(quietCtx, Entries{entry("A", {proc("agent.exe")}, {svc("Vendor & Co svc", true)})}, {});
  EXPECT_TRUE(quiet.calls().empty());
  EXPECT_EQ(notifier.toasts.size(), 1u);
}

TEST_F(ControlTest, StopWithNotificationsOffStillWorks) {
  ctx.settings.UseWinNoti = false;
  wmi.processes = {proc("agent.exe")};
  processSvcStop(ctx, Entries{entry("A", {proc("agent.exe")})}, {});
  EXPECT_EQ(runner.calls().size(), 1u);
  EXPECT_TRUE(notifier.toasts.empty());
  EXPECT_TRUE(notifier.balloons.empty());
}

TEST_F(ControlTest, ToolsRunByTheirFullPathsFromTheSystemFolderAndTaskkillEndsThisSessionsProcessesOnly) {
  wmi.processes = {proc("agent.exe")};
  wmi.services = {svc("Vsvc", true)};
  const struct {
    const char* what;
    SystemTools tools;
    std::vector<std::string> lines;
  } cases[] = {
      {"session 1",
       {R"(C:\Windows\system32)", 1},
       {R"(run C:\Windows\system32\cmd.exe /D /V:OFF /C C:\Windows\system32\net.exe stop Vsvc)",
        R"(run C:\Windows\system32\cmd.exe /D /V:OFF /C C:\Windows\system32\taskkill.exe /IM agent.exe /F /FI "SESSION eq 1")"}},
      {"no session filter",
       {R"(C:\windows\system32\)", std::nullopt},
       {R"(run C:\windows\system32\cmd.exe /D /V:OFF /C C:\windows\system32\net.exe stop Vsvc)",
        R"(run C:\windows\system32\cmd.exe /D /V:OFF /C C:\windows\system32\taskkill.exe /IM agent.exe /F)"}},
      // cmd.exe takes the first and last quote of the line away: with /S,
      // exactly the pair around the whole command.
      {"a folder with a blank",
       {R"(D:\Win dows (x)\system32)", 3},
       {R"(run "D:\Win dows (x)\system32\cmd.exe" /D /V:OFF /S /C ""D:\Win dows (x)\system32\net.exe" stop Vsvc")",
        R"(run "D:\Win dows (x)\system32\cmd.exe" /D /V:OFF /S /C ""D:\Win dows (x)\system32\taskkill.exe" /IM agent.exe /F /FI "SESSION eq 3"")"}},
  };
  for (const auto& c : cases) {
    FakeRunner tools;
    tools.tools = c.tools;
    AppContext app{fs, tools, notifier, wmi, installed};
    processSvcStop(app, Entries{entry("A", {proc("agent.exe")}, {svc("Vsvc", true)})}, {});
    std::vector<std::string> lines;
    for (const RunnerCall& call : tools.calls()) lines.push_back(call.kind + " " + call.commandLine());
    EXPECT_EQ(lines, c.lines) << c.what;
  }
}

// ---- start ----

TEST_F(ControlTest, StartRunsServicesThatDoNotRunAndProgramsFromTheirStoredCommandLines) {
  wmi.processes = {proc("agent.exe")};
  wmi.services = {svc("Running", true), svc("Stopped", false), svc("Guard", false)};
  const std::vector<oneTarget> entries = {
      entry("A", {proc("agent.exe", R"(C:\V\agent.exe)"), proc("tray.exe", "")},
            {svc("Running", false), svc("Stopped", true)}, {svc("Guard", true), svc("NotThere", true)}),
      entry("B",
            {proc("tray.exe", R"(C:\Program Files\V\tray.exe -mode silent)"), proc("tray.exe", R"(C:\X\tray.exe)")},
            {svc("Absent", true), svc("Stopped", true)}),
  };
  processSvcStart(ctx, entries, {});
  EXPECT_EQ(commands(), (std::vector<std::string>{
                            "run " + cmd(kNetStart, "Stopped"),
                            R"(user "C:\Program Files\V\tray.exe" -mode silent)",
                        }))
      << "NsService items cause no command, nor Absent, which is not installed; the first non-empty command line wins";
  EXPECT_EQ(messages(), (std::vector<std::string>{"플러그인 실행: 사이트 2곳\n1 개의 프로그램과 1 개의 서비스를 "
                                                  "실행하였습니다.\n설치되지 않음 1개 — 자세한 것은 최근 활동"}));
}

TEST_F(ControlTest, StartChecksEachProgramAgainAfterTheServiceStarts) {
  wmi.services = {svc("Vsvc", false)};
  // The service launches its own program.
  onCommand = [this](const RunnerCall& call) {
    if (call.kind == "run") wmi.processes.push_back(proc("svchelper.exe"));
  };
  processSvcStart(
      ctx,
      Entries{entry("A", {proc("svchelper.exe", R"(C:\V\svchelper.exe)"), proc("Agent.exe", R"(C:\V\Agent.exe)")},
                    {svc("Vsvc", true)})},
      {});
  EXPECT_EQ(commands(), (std::vector<std::string>{"run " + cmd(kNetStart, "Vsvc"), R"(user C:\V\Agent.exe)"}));
  EXPECT_EQ(messages(),
            (std::vector<std::string>{"플러그인 실행: A\n1 개의 프로그램과 1 개의 서비스를 실행하였습니다."}));
}

TEST_F(ControlTest, PlugInsStartWithTheUsersRightsAndARefusedStartIsRecordedAsFailed) {
  const std::string refusal = std::string(kUserStartRefused) + "세션 1에 윈도 탐색기(explorer.exe)가 없음";
  runner.respond = [&](const RunnerCall& call) {
    if (call.kind == "user") return CommandOutput{"", Error::of(refusal)};
    return CommandOutput{};
  };
  processSvcStart(ctx, Entries{entry("A", {proc("agent.exe", R"(C:\V\agent.exe -tray)")})},
                  activityEvent("선택 시작", {"A"}));
  const std::vector<RunnerCall> calls = runner.calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].kind, "user") << "never with the program's own rights";
  EXPECT_EQ(calls[0].commandLine(), R"(C:\V\agent.exe -tray)");
  EXPECT_EQ(ctx.activity.newestFirst()[0].Commands,
            (std::vector<ActivityCommand>{{R"(C:\V\agent.exe -tray)", CommandOutcome::error(refusal)}}));
}

TEST_F(ControlTest, StartCountsFailedStartsAsFailedAndNotLinesWhoseProgramItCannotRun) {
  runner.respond = [](const RunnerCall&) { return CommandOutput{"", Error::of("cannot find the program")}; };
  wmi.processes = {proc("agent.exe")};  // Agent.exe differs in case, so it does not run
  processSvcStart(ctx,
                  Entries{entry("A", {proc("bare.exe", "bare.exe -tray"), proc("slash.exe", R"(C:\V\slash.exe /tray)"),
                                      proc("Agent.exe", R"(C:\V\Agent.exe)"), proc("none.exe", "")})},
                  {});
  EXPECT_EQ(commands(), (std::vector<std::string>{R"(user C:\V\slash.exe /tray)", R"(user C:\V\Agent.exe)"}));
  EXPECT_EQ(messages(), (std::vector<std::string>{"플러그인 실행: A\n0 개의 프로그램과 0 개의 서비스를 "
                                                  "실행하였습니다.\n실패 2개 — 자세한 것은 최근 활동"}));
}

// A stored line starts its program with the rest of the line as it stands;
// a line that names no .exe that is there is skipped, with its reason.
TEST_F(ControlTest, StartRunsTheStoredLinesProgramWithItsOwnArgumentsOrSaysWhyNot) {
  const std::set<std::string> files = {R"(C:\Program Files\AhnLab\Safe Transaction\StSess.exe)",
                                       R"(C:\Program Files\V\agent.exe)",
                                       R"(C:\V\agent run.exe)",
                                       R"(C:\V\t.bat)",
                                       R"(C:\V\t.cmd)",
                                       R"(C:\V\agent)",
                                       R"(C:\Windows\system32\agent.exe)"};
  runner.isFile = [&files](const std::string& path) { return files.count(path) > 0; };
  const struct {
    std::string line;
    CommandOutcome outcome;  // in the activity
    std::string started = "";
  } cases[] = {
      {R"(C:\Program Files\AhnLab\Safe Transaction\StSess.exe /s)", kOutcomeStarted,
       R"(user "C:\Program Files\AhnLab\Safe Transaction\StSess.exe" /s)"},
      {R"("C:\Program Files\V\agent.exe" -tray "a b" x\"y)", kOutcomeStarted,
       R"(user "C:\Program Files\V\agent.exe" -tray "a b" x\"y)"},
      {R"(C:\V\agent run.exe run)", kOutcomeStarted, R"(user "C:\V\agent run.exe" run)"},
      {R"(C:\V\t.bat a" & other INJECTED & "b)", kOutcomeNotExe},
      {R"("C:\V\t.cmd" x)", kOutcomeNotExe},
      {R"(C:\V\agent -x)", kOutcomeNotExe},
      {R"(C:\V\gone.exe -x)", kOutcomeNotInstalled},
      {"agent.exe -x", kOutcomeProgramNotFound},  // never looked for along a search path
      {R"("C:\Program Files\V\agent.exe -x)", kOutcomeUnclosedQuote},
  };
  std::vector<oneTarget> entries;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    entries.push_back(entry("S" + std::to_string(i), {proc("p" + std::to_string(i) + ".exe", cases[i].line)}));
  }
  processSvcStart(ctx, entries, activityEvent("선택 시작"));
  std::vector<std::string> started;
  std::vector<ActivityCommand> noted;
  for (const auto& c : cases) {
    if (!c.started.empty()) started.push_back(c.started);
    noted.push_back({c.started.empty() ? c.line : c.started.substr(5), c.outcome});
  }
  EXPECT_EQ(commands(), started);
  EXPECT_EQ(ctx.activity.newestFirst()[0].Commands, noted);
  EXPECT_EQ(messages(), (std::vector<std::string>{"플러그인 실행: 사이트 9곳\n3 개의 프로그램과 0 개의 서비스를 "
                                                  "실행하였습니다.\n설치되지 않음 1개 — 자세한 것은 최근 활동"}));
}

TEST_F(ControlTest, StartWithEverythingRunningDoesNothingAndFailedInventoriesStartEverything) {
  wmi.processes = {proc("agent.exe")};
  wmi.services = {svc("Vsvc", true)};
  const std::vector<oneTarget> entries = {entry("A", {proc("agent.exe", R"(C:\V\agent.exe)")}, {svc("Vsvc", true)})};
  processSvcStart(ctx, entries, {});
  EXPECT_TRUE(runner.calls().empty());
  EXPECT_TRUE(notifier.toasts.empty());

  // Failed lists count as empty, and the failing presence query as absent.
  wmi.processError = Error::of("WMI refused");
  wmi.serviceError = Error::of("WMI refused");
  processSvcStart(ctx, entries, {});
  EXPECT_EQ(commands(), (std::vector<std::string>{"run " + cmd(kNetStart, "Vsvc"), R"(user C:\V\agent.exe)"}));
}

// ---- what the notice says ----

// The notice names the site (or counts the sites) and counts what was done;
// a line under it says how many failed and how many were not installed.
TEST(Notices, CountWhatWasDoneWhatFailedAndWhatIsNotInstalledForOneSiteOrSeveral) {
  const std::string rest = " — 자세한 것은 최근 활동";
  const std::set<std::string> files = {R"(C:\V\a.exe)", R"(C:\V\b.exe)"};
  const struct {
    const char* what;
    bool stopping;
    std::vector<std::string> sites;  // each with the same two programs and two services
    std::set<std::string> failing;   // names whose command fails
    std::set<std::string> missing;   // programs whose file is gone, services not installed
    std::string title, message;
    PlugInTally tally;
  } cases[] = {
      {"all started, one site",
       false,
       {"우리은행"},
       {},
       {},
       "플러그인 실행",
       "우리은행\n2 개의 프로그램과 2 개의 서비스를 실행하였습니다.",
       {2, 2, 0, 0, 0}},
      {"several sites",
       false,
       {"우리은행", "홈택스"},
       {},
       {},
       "플러그인 실행",
       "사이트 2곳\n2 개의 프로그램과 2 개의 서비스를 실행하였습니다.",
       {2, 2, 0, 0, 0}},
      {"a stored name's end blanks do not show",
       false,
       {" IBK기업은행 "},
       {},
       {},
       "플러그인 실행",
       "IBK기업은행\n2 개의 프로그램과 2 개의 서비스를 실행하였습니다.",
       {2, 2, 0, 0, 0}},
      {"some failed",
       false,
       {"우리은행"},
       {"a.exe", "S2"},
       {},
       "플러그인 실행",
       "우리은행\n1 개의 프로그램과 1 개의 서비스를 실행하였습니다.\n실패 2개" + rest,
       {1, 1, 0, 2, 0}},
      {"some not installed",
       false,
       {"우리은행"},
       {},
       {"b.exe", "S2"},
       "플러그인 실행",
       "우리은행\n1 개의 프로그램과 1 개의 서비스를 실행하였습니다.\n설치되지 않음 2개" + rest,
       {1, 1, 0, 0, 2}},
      {"failed and not installed, several sites",
       false,
       {"우리은행", "홈택스"},
       {"a.exe", "S1"},
       {"b.exe", "S2"},
       "플러그인 실행",
       "사이트 2곳\n0 개의 프로그램과 0 개의 서비스를 실행하였습니다.\n실패 2개 · 설치되지 않음 2개" + rest,
       {0, 0, 0, 2, 2}},
      {"every command failed",
       false,
       {"우리은행"},
       {"a.exe", "b.exe", "S1", "S2"},
       {},
       "플러그인 실행",
       "우리은행\n0 개의 프로그램과 0 개의 서비스를 실행하였습니다.\n실패 4개" + rest,
       {0, 0, 0, 4, 0}},
      {"all stopped",
       true,
       {"우리은행"},
       {},
       {},
       "플러그인 정지",
       "우리은행\n2 개의 프로그램과 2 개의 서비스가 정지되었습니다." + kStopCaveat,
       {2, 2, 0, 0, 0}},
      {"a stop that failed, several sites",
       true,
       {"우리은행", "홈택스"},
       {"b.exe"},
       {},
       "플러그인 정지",
       "사이트 2곳\n1 개의 프로그램과 2 개의 서비스가 정지되었습니다." + kStopCaveat + "\n실패 1개" + rest,
       {1, 2, 0, 1, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeApp app;
    app.ctx.settings.UseWinNoti = true;
    app.runner.isFile = [&](const std::string& path) {
      return files.count(path) > 0 && !c.missing.count(path.substr(path.rfind('\\') + 1));
    };
    app.runner.respond = [&](const RunnerCall& call) {
      for (const std::string& name : c.failing) {
        if (call.commandLine().find(name) == std::string::npos) continue;
        if (call.kind == "user") return CommandOutput{"", Error::of("CreateProcessW: access denied")};
        return CommandOutput{"", Error::of("exit 2"), 2};
      }
      return CommandOutput{};
    };
    std::vector<oneTarget> entries;
    for (const std::string& site : c.sites) {
      entries.push_back(entry(site, {proc("a.exe", R"(C:\V\a.exe)"), proc("b.exe", R"(C:\V\b.exe -tray)")},
                              {svc("S1", true), svc("S2", true)}));
    }
    for (const std::string& name : {"S1", "S2"}) {
      if (!c.missing.count(name)) app.wmi.services.push_back(svc(name, c.stopping));
    }
    if (c.stopping) app.wmi.processes = {proc("a.exe"), proc("b.exe")};
    const PlugInResult result = c.stopping ? processSvcStop(app.ctx, entries, activityEvent(cause::allStop))
                                           : processSvcStart(app.ctx, entries, activityEvent(cause::allStart));
    ASSERT_EQ(app.notifier.toasts.size(), 1u);
    EXPECT_EQ(app.notifier.toasts[0].title, c.title);
    EXPECT_EQ(app.notifier.toasts[0].message, c.message);
    EXPECT_EQ(result.notice, (NoticeText{c.title, c.message})) << "the reply says what the notice says";
    EXPECT_EQ(result.tally, c.tally);
    EXPECT_EQ(result.sites, c.sites);
  }
}

// With nothing done, failed or left out, no notice shows; the result still
// has the words the page shows in its place, also with notices off.
TEST_F(ControlTest, NothingToDoShowsNoNoticeAndNotificationsOffStillGiveTheText) {
  wmi.processes = {proc("agent.exe")};
  wmi.services = {svc("Vsvc", true)};
  const Entries entries{entry("A", {proc("agent.exe", R"(C:\V\agent.exe)")}, {svc("Vsvc", true)})};
  EXPECT_EQ(processSvcStart(ctx, entries, {}).notice, (NoticeText{"플러그인 실행", "A\n실행할 플러그인이 없습니다."}));
  wmi.processes.clear();
  wmi.services.clear();
  EXPECT_EQ(processSvcStop(ctx, entries, {}).notice, (NoticeText{"플러그인 정지", "A\n정지할 플러그인이 없습니다."}));
  EXPECT_TRUE(notifier.toasts.empty());

  ctx.settings.UseWinNoti = false;
  runner.isFile = [](const std::string&) { return false; };
  const PlugInResult missing = processSvcStart(ctx, entries, {});
  EXPECT_EQ(missing.notice.message,
            "A\n0 개의 프로그램과 0 개의 서비스를 실행하였습니다.\n설치되지 않음 2개 — 자세한 것은 최근 활동");
  EXPECT_TRUE(notifier.toasts.empty());
}

// A start leaves out a program whose file is not there and a service that
// the inventory does not hold: nothing runs for them, not even a query, and
// the activity says why. Without a list of the services, every one is tried.
TEST_F(ControlTest, AStartLeavesOutWhatIsNotInstalled) {
  runner.isFile = [](const std::string& path) { return path == R"(C:\V\here.exe)"; };
  wmi.services = {svc("Here", false)};
  const Entries entries{entry("은행",
                              {proc("gone.exe", R"(C:\V\gone.exe -tray)"), proc("here.exe", R"(C:\V\here.exe)")},
                              {svc("Gone", true), svc("Here", true)})};
  const PlugInResult result = processSvcStart(ctx, entries, activityEvent(cause::selectStart, {"은행"}));
  EXPECT_EQ(commands(), (std::vector<std::string>{"run " + cmd(kNetStart, "Here"), R"(user C:\V\here.exe)"}));
  EXPECT_EQ(result.tally, (PlugInTally{1, 1, 0, 0, 2}));
  const std::vector<std::string> queries = wmi.queries();
  EXPECT_EQ(std::count_if(queries.begin(), queries.end(),
                          [](const std::string& q) { return q.find("gone.exe") != std::string::npos; }),
            0)
      << "a missing file needs no look at what runs";
  EXPECT_EQ(ctx.activity.newestFirst()[0].Commands, (std::vector<ActivityCommand>{
                                                        {kSystem + "net.exe start Gone", kOutcomeNotInstalled},
                                                        {cmd(kNetStart, "Here"), CommandOutcome::exited(0)},
                                                        {R"(C:\V\gone.exe -tray)", kOutcomeNotInstalled},
                                                        {R"(C:\V\here.exe)", kOutcomeStarted},
                                                    }));
  EXPECT_EQ(activityText(ctx.activity.newestFirst()[0]), "선택 시작: 은행 (명령 4개)");

  wmi.serviceError = Error::of("WMI refused");
  const std::size_t before = runner.calls().size();
  processSvcStart(ctx, Entries{entry("은행", {}, {svc("Gone", true)})}, {});
  ASSERT_EQ(runner.calls().size(), before + 1);
  EXPECT_EQ(runner.calls().back().commandLine(), cmd(kNetStart, "Gone"));
}

// ---- the activity record ----

TEST_F(ControlTest, AStopRecordsItsCauseSitesAndEveryCommandWithItsOutcome) {
  ctx.settings.RemoveNSSvc = true;
  wmi.processes = {proc("agent.exe"), proc("svchost.exe")};
  wmi.services = {svc("Vsvc", true), svc("bad\nname", true), svc("RpcSs", true),
                  svc("Guard", false, R"(C:\V\svc.exe)")};
  installed.answer.list = {{"{V}", "Vendor", R"(C:\V\)", R"(C:\V\uninst.exe)"}};
  runner.respond = [](const RunnerCall& call) {
    if (call.kind == "start") return CommandOutput{"", Error::of("start C:\\V\\uninst.exe: access denied")};
    if (call.commandLine().find("Vsvc") != std::string::npos) return CommandOutput{"", Error::of("exit 2"), 2};
    return CommandOutput{};
  };
  processSvcStop(ctx,
                 Entries{entry("은행", {proc("agent.exe"), proc("svchost.exe")},
                               {svc("Vsvc", true), svc("bad\nname", true), svc("RpcSs", true)}, {svc("Guard", true)})},
                 activityEvent("전체 정지", {"은행"}));
  const std::vector<ActivityEvent> events = ctx.activity.newestFirst();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].Cause, "전체 정지");
  EXPECT_EQ(events[0].Sites, (std::vector<std::string>{"은행"}));
  EXPECT_EQ(events[0].Commands,
            (std::vector<ActivityCommand>{
                {kSystem + R"(taskkill.exe /IM svchost.exe /F /FI "SESSION eq 1")", kOutcomeProtected},
                {kSystem + "net.exe stop RpcSs", kOutcomeProtected},
                {R"(C:\V\uninst.exe)", CommandOutcome::error("start C:\\V\\uninst.exe: access denied")},
                {cmd(kNetStop, "Vsvc"), CommandOutcome::exited(2)},
                {kSystem + "net.exe stop bad\nname", kOutcomeNotHandedOver},
                {cmd(kTaskkill, "agent.exe", kKillTail), CommandOutcome::exited(0)},
            }));
  EXPECT_EQ(activityText(events[0]), "전체 정지: 은행 (명령 6개, 실패 2개)");
}

TEST_F(ControlTest, AStartRecordsItsCommandsAndAFailedInventoryIsAnEventOfItsOwn) {
  wmi.processError = Error::of("WMI: 0x80041032");
  runner.respond = [](const RunnerCall& call) {
    if (call.kind == "user") return CommandOutput{"", Error::of("cannot find the program C:\\V\\agent.exe")};
    return CommandOutput{"", Error::of("exit 2"), 2};
  };
  processSvcStart(ctx,
                  Entries{entry("은행", {proc("agent.exe", R"(C:\V\agent.exe)"), proc("tray.exe", "")},
                                {svc("NotInstalled", true)})},
                  activityEvent("선택 시작", {"은행"}));
  const std::vector<ActivityEvent> events = ctx.activity.newestFirst();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1].Cause, cause::inventoryFailed);
  EXPECT_EQ(activityText(events[1]), std::string(cause::inventoryFailed) + " (선택 시작): WMI: 0x80041032");
  EXPECT_EQ(events[0].Commands,
            (std::vector<ActivityCommand>{
                {kSystem + "net.exe start NotInstalled", kOutcomeNotInstalled},
                {R"(C:\V\agent.exe)", CommandOutcome::error("cannot find the program C:\\V\\agent.exe")},
                {"tray.exe", kOutcomeNoCommandLine},
            }));
  EXPECT_EQ(activityText(events[0]), "선택 시작: 은행 (명령 3개, 실패 1개)");
}

// ---- planning, at the level of the tables ----

// What let-go sites stop is decided by the sites still shown: a program
// that one of those needs keeps running and is noted as in use; a let-go
// site no longer in the catalogue stops nothing, and the stop is recorded.
TEST_F(ControlTest, ReleasedSitesStopAllButWhatTheSitesStillShownNeed) {
  const Entries entries{entry("은행", {proc("kbguard.exe"), proc("shared.exe")}),
                        entry("홈택스", {proc("hometax.exe"), proc("shared.exe")})};
  const struct {
    std::vector<std::string> released, stillShown, ended, inUse;
  } cases[] = {
      {{"은행"}, {"홈택스"}, {"kbguard.exe"}, {"shared.exe"}},
      {{"은행"}, {}, {"kbguard.exe", "shared.exe"}, {}},
      {{"지운 사이트"}, {"홈택스"}, {}, {}},
  };
  ctx.catalogue.Targets = entries;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.released[0] + " / " + std::to_string(c.stillShown.size()));
    wmi.processes = {proc("kbguard.exe"), proc("shared.exe"), proc("hometax.exe")};
    const std::size_t calls = runner.calls().size();
    stopReleasedSites(ctx, c.released, c.stillShown, activityEvent(cause::browserClosed, c.released));
    std::vector<std::string> ended;
    for (std::size_t i = calls; i < runner.calls().size(); ++i) {
      const std::string line = runner.calls()[i].commandLine();
      const std::size_t at = line.find("/IM ") + 4;
      ended.push_back(line.substr(at, line.find(' ', at) - at));
    }
    EXPECT_EQ(ended, c.ended);
    const ActivityEvent event = ctx.activity.newestFirst().front();
    EXPECT_EQ(event.Sites, c.released);
    std::vector<std::string> inUse;
    for (const ActivityCommand& command : event.Commands) {
      if (command.Outcome == kOutcomeInUse) {
        const std::size_t at = command.Command.find("/IM ") + 4;
        inUse.push_back(command.Command.substr(at, command.Command.find(' ', at) - at));
      }
    }
    EXPECT_EQ(inUse, c.inUse);
  }
}

TEST(Planning, TablesHoldEachNameOnceInFirstSeenOrder) {
  const std::vector<Win32_Process> processes = {proc("b.exe"), proc("a.exe")};
  const std::vector<Win32_Service> services = {svc("S", true), svc("N", false, "p1"), svc("N", false, "p2"),
                                               svc("N", true)};
  const std::vector<oneTarget> entries = {
      entry("1", {proc("a.exe"), proc("b.exe")}, {svc("S", true)}, {svc("N", true)}),
      entry("2", {proc("b.exe"), proc("a.exe")}, {svc("N", true)}, {svc("N", true)})};
  const StopPlan stop = planStop(entries, processes, services);
  EXPECT_EQ(stop.processes, (std::vector<std::string>{"a.exe", "b.exe"}));
  EXPECT_EQ(stop.services, (std::vector<std::string>{"S", "N"}));
  EXPECT_EQ(stop.removals, (std::vector<std::pair<std::string, std::string>>{{"N", "p1"}}));

  const StartPlan start = planStart(entries, {}, services);
  EXPECT_EQ(start.programs.size(), 2u);
  EXPECT_TRUE(start.services.empty()) << "S and N both run with stop accepted";

  oneTarget absent;  // lists never filled
  EXPECT_TRUE(planStop({&absent, 1}, processes, services).processes.empty());
  EXPECT_TRUE(planStart({&absent, 1}, processes, services).programs.empty());
}

// ---- protected names ----

// A plan as lines, one for each thing it does or leaves out, in its order.
std::vector<std::string> skippedLines(const std::vector<SkippedItem>& skipped) {
  static const char* const kinds[] = {"skip process ", "skip service ", "skip refusing "};
  std::vector<std::string> lines;
  for (const SkippedItem& item : skipped) lines.push_back(kinds[static_cast<int>(item.kind)] + item.name);
  return lines;
}
std::vector<std::string> lines(const StopPlan& plan) {
  std::vector<std::string> out;
  for (const std::string& name : plan.processes) out.push_back("end " + name);
  for (const std::string& name : plan.services) out.push_back("stop " + name);
  for (const auto& [name, path] : plan.removals) out.push_back("remove " + name + " " + path);
  for (std::string& line : skippedLines(plan.skipped)) out.push_back(std::move(line));
  return out;
}
std::vector<std::string> lines(const StartPlan& plan) {
  std::vector<std::string> out;
  for (const auto& [name, commandLine] : plan.programs) out.push_back("run " + name + " " + commandLine);
  for (const std::string& name : plan.services) out.push_back("start " + name);
  for (std::string& line : skippedLines(plan.skipped)) out.push_back(std::move(line));
  return out;
}

// Every item of the entries, as the inventory would show it.
std::vector<Win32_Process> allRunning(const std::vector<oneTarget>& entries) {
  std::vector<Win32_Process> running;
  for (const oneTarget& e : entries) {
    for (const Win32_Process& p : listItems(e.Process)) running.push_back(proc(p.Name));
  }
  return running;
}
std::vector<Win32_Service> allInstalled(const std::vector<oneTarget>& entries, bool accepting) {
  std::vector<Win32_Service> installed;
  for (const oneTarget& e : entries) {
    for (const Win32_Service& s : listItems(e.Service)) installed.push_back(svc(s.Name, accepting));
    for (const Win32_Service& s : listItems(e.NsService)) installed.push_back(svc(s.Name, false, "C:\\s\\" + s.Name));
  }
  return installed;
}

TEST(Planning, ProtectedNamesInAnyLetterCaseAreLeftOutOfEveryTableAndReturned) {
  // Each entry's items all run (for the stop) or all are absent (for the
  // start), so that without the protection every one would get a command.
  using Lines = std::vector<std::string>;
  const struct {
    const char* what;
    std::vector<oneTarget> entries;
    Lines stop;
    Lines start;
  } cases[] = {
      {"the system's processes",
       {entry("A", {proc("svchost.exe", "C:\\Windows\\svchost.exe"), proc("agent.exe", "C:\\V\\agent.exe"),
                    proc("Explorer.EXE", "C:\\Windows\\explorer.exe"), proc("CSRSS.exe"), proc("system")}),
        entry("B", {proc("SvcHost.exe"), proc("svchost.exe")})},
       {"end agent.exe", "skip process svchost.exe", "skip process Explorer.EXE", "skip process CSRSS.exe",
        "skip process system", "skip process SvcHost.exe"},
       {"run agent.exe C:\\V\\agent.exe", "skip process svchost.exe", "skip process Explorer.EXE",
        "skip process CSRSS.exe", "skip process system", "skip process SvcHost.exe"}},
      {"the five browsers and the program itself",
       {entry("A", {proc("MSEDGE.EXE"), proc("whale.exe"), proc("Chrome.exe"), proc("firefox.exe"),
                    proc("IEXPLORE.EXE"), proc("zobrin.exe"), proc("chromium.exe", "C:\\c\\chromium.exe")})},
       {"end chromium.exe", "skip process MSEDGE.EXE", "skip process whale.exe", "skip process Chrome.exe",
        "skip process firefox.exe", "skip process IEXPLORE.EXE", "skip process zobrin.exe"},
       {"run chromium.exe C:\\c\\chromium.exe", "skip process MSEDGE.EXE", "skip process whale.exe",
        "skip process Chrome.exe", "skip process firefox.exe", "skip process IEXPLORE.EXE", "skip process zobrin.exe"}},
      {"services that accept a stop",
       {entry("A", {}, {svc("RpcSs", true), svc("Vsvc", true), svc("winmgmt", true), svc("DNSCACHE", true)}),
        entry("B", {}, {svc("rpcss", true), svc("RpcSs", true)})},
       {"stop Vsvc", "skip service RpcSs", "skip service winmgmt", "skip service DNSCACHE", "skip service rpcss"},
       {"start Vsvc", "skip service RpcSs", "skip service winmgmt", "skip service DNSCACHE", "skip service rpcss"}},
      // The printer, search and Wi-Fi services, and those inside lsass.exe.
      {"services of protected processes",
       {entry(
           "A", {},
           {svc("spooler", true), svc("WSearch", true), svc("WLANSVC", true), svc("KeyIso", true), svc("Vsvc", true)})},
       {"stop Vsvc", "skip service spooler", "skip service WSearch", "skip service WLANSVC", "skip service KeyIso"},
       {"start Vsvc", "skip service spooler", "skip service WSearch", "skip service WLANSVC", "skip service KeyIso"}},
      {"services that refuse to stop get no uninstaller, and the start never takes them",
       {entry("A", {}, {}, {svc("Schedule", true), svc("Guard", true), svc("EVENTLOG", true)})},
       {"remove Guard C:\\s\\Guard", "skip refusing Schedule", "skip refusing EVENTLOG"},
       {}},
      {"names near a protected one are not protected",
       {entry("A", {proc("svchost.exe.exe"), proc("svchost"), proc("explorer .exe"), proc("System32.exe")},
              {svc("RpcSs2", true), svc("Rpc Ss", true)})},
       {"end svchost.exe.exe", "end svchost", "end explorer .exe", "end System32.exe", "stop RpcSs2", "stop Rpc Ss"},
       {"run svchost.exe.exe ", "run svchost ", "run explorer .exe ", "run System32.exe ", "start RpcSs2",
        "start Rpc Ss"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lines(planStop(c.entries, allRunning(c.entries), allInstalled(c.entries, true))), c.stop) << c.what;
    EXPECT_EQ(lines(planStart(c.entries, {}, allInstalled(c.entries, false))), c.start) << c.what;
    // The names that the page marks are those the stop of the entry leaves
    // out, each once.
    for (const oneTarget& e : c.entries) {
      const std::vector<oneTarget> one = {e};
      Lines skipped;
      for (const SkippedItem& item : planStop(one, allRunning(one), allInstalled(one, true)).skipped) {
        if (std::find(skipped.begin(), skipped.end(), item.name) == skipped.end()) skipped.push_back(item.name);
      }
      EXPECT_EQ(protectedNamesOf(e), skipped) << c.what << ", " << e.SiteName;
    }
  }

  // What runs already, or is not installed, is not left out: nothing was
  // to be done with it.
  const std::vector<oneTarget> idle = {entry("A", {proc("lsass.exe")}, {svc("RpcSs", true)}, {svc("Schedule", true)})};
  EXPECT_EQ(lines(planStop(idle, {}, {})), Lines{});
  EXPECT_EQ(lines(planStart(idle, {proc("lsass.exe")}, {svc("RpcSs", true)})), Lines{});

  // A removal list made elsewhere gets the same rule.
  const std::vector<uninstRegistData> windows = {{"1", "", "C:\\Windows\\", "C:\\Windows\\u.exe"}};
  EXPECT_EQ(planRemovals({{"rpcss", "C:\\Windows\\rpcss.dll"}, {"Guard", "C:\\Windows\\g.exe"}}, windows),
            (std::vector<std::string>{"C:\\Windows\\u.exe"}));
}

TEST_F(ControlTest, StopAndStartRunNoCommandForProtectedItemsAndDoNotCountThem) {
  ctx.settings.RemoveNSSvc = true;
  wmi.processes = {proc("svchost.exe"), proc("services.exe"), proc("Explorer.EXE"), proc("agent.exe")};
  wmi.services = {svc("RpcSs", true), svc("Vsvc", true),
                  svc("Schedule", false, R"(C:\Windows\system32\svchost.exe -k)"),
                  svc("Guard", false, R"(C:\Vendor\g.exe)")};
  installed.answer.list = {{"{W}", "Windows", R"(C:\Windows\)", R"(C:\Windows\uninstall.exe)"},
                           {"{V}", "Vendor", R"(C:\Vendor\)", R"(C:\Vendor\u.exe)"}};
  const std::vector<oneTarget> entries = {
      entry("A",
            {proc("svchost.exe", R"(C:\Windows\system32\svchost.exe -k netsvcs)"),
             proc("agent.exe", R"(C:\V\agent.exe)")},
            {svc("RpcSs", true), svc("Vsvc", true)}, {svc("Schedule", true), svc("Guard", true)}),
      entry("B", {proc("services.exe"), proc("Explorer.EXE", R"(C:\Windows\explorer.exe)")}, {svc("rpcss", true)}),
  };
  const std::vector<oneTarget> stored = entries;
  processSvcStop(ctx, entries, {});
  EXPECT_EQ(commands(), (std::vector<std::string>{
                            R"(start C:\Vendor\u.exe)",
                            "run " + cmd(kNetStop, "Vsvc"),
                            "run " + cmd(kTaskkill, "agent.exe", kKillTail),
                        }));
  EXPECT_EQ(messages(), (std::vector<std::string>{"플러그인 정지: 사이트 2곳\n" + kOneOfEachStopped}));

  // Nothing of theirs runs now: the start leaves them out as well.
  wmi.processes.clear();
  wmi.services = {svc("RpcSs", false), svc("Vsvc", false)};
  processSvcStart(ctx, entries, {});
  const std::vector<std::string> all = commands();
  ASSERT_EQ(all.size(), 5u);
  EXPECT_EQ(std::vector<std::string>(all.begin() + 3, all.end()),
            (std::vector<std::string>{"run " + cmd(kNetStart, "Vsvc"), R"(user C:\V\agent.exe)"}));
  EXPECT_EQ(messages().back(), "플러그인 실행: 사이트 2곳\n1 개의 프로그램과 1 개의 서비스를 실행하였습니다.");
  EXPECT_EQ(entries, stored) << "the entries are kept as they are";

  // Only protected items: no command and no notice.
  const std::size_t notices = notifier.toasts.size();
  wmi.processes = {proc("svchost.exe")};
  processSvcStop(ctx, Entries{entry("C", {proc("svchost.exe")})}, {});
  processSvcStart(ctx, Entries{entry("C", {proc("explorer.exe", R"(C:\Windows\explorer.exe)")}, {svc("RpcSs", true)})},
                  {});
  EXPECT_EQ(commands().size(), 5u);
  EXPECT_EQ(notifier.toasts.size(), notices);
}

}  // namespace

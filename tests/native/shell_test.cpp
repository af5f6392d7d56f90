// Notifications, opening pages and the logon task, against recording fakes.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/autostart.h"
#include "app/open_web.h"
#include "context/app_context.h"
#include "context/notify.h"
#include "tests/native/fake_app.h"

namespace {

class ShellTest : public ::testing::Test, protected FakeApp {
 protected:
  ShellTest() {
    ctx.iconPath = R"(C:\Users\사용자\Temp\zobrin.png)";
    ctx.settings.UseWinNoti = true;
  }
};

TEST_F(ShellTest, NotificationsFollowTheSettingsReadAtEachCall) {
  const struct { bool use, mute; } cases[] = {{false, false}, {false, true}, {true, false}, {true, true}};
  for (const auto& c : cases) {
    {
      std::lock_guard<std::mutex> lock(ctx.settingsLock);
      ctx.settings.UseWinNoti = c.use;
      ctx.settings.MuteWinNoti = c.mute;
    }
    notifier.toasts.clear();
    notifier.toastXmls.clear();
    toastMessage(ctx, "플러그인 정지", "2 개의 프로그램");
    if (!c.use) {
      EXPECT_TRUE(notifier.toasts.empty()) << "mute " << c.mute;
      continue;
    }
    ASSERT_EQ(notifier.toasts.size(), 1u);
    const Notification& n = notifier.toasts[0];
    EXPECT_EQ(n.appId, "하로비");
    EXPECT_EQ(n.imagePath, ctx.iconPath);
    EXPECT_EQ(n.silent, c.mute);
    const std::string& xml = notifier.toastXmls[0];
    EXPECT_EQ(xml.find("<audio silent=\"true\"/>") != std::string::npos, c.mute) << xml;
    EXPECT_EQ(xml.find("ms-winsoundevent:Notification.Default\" loop=\"false\"") != std::string::npos, !c.mute);
  }
  EXPECT_TRUE(notifier.balloons.empty());
}

TEST_F(ShellTest, ToastDocumentCarriesEveryElementAndShowsTextLiterally) {
  const Notification n{"하로비", "<b>제목</b> & \"따옴표\"", "a < b > c & 'd'\x01", R"(C:\T&mp\zobrin.png)", false};
  EXPECT_EQ(toastXml(n),
            "<toast activationType=\"protocol\" launch=\"\" duration=\"short\"><visual>"
            "<binding template=\"ToastGeneric\">"
            "<image placement=\"appLogoOverride\" src=\"file:///C:/T%26mp/zobrin.png\"/>"
            "<text>&lt;b&gt;제목&lt;/b&gt; &amp; &quot;따옴표&quot;</text>"
            "<text>a &lt; b &gt; c &amp; &apos;d&apos;</text>"
            "</binding></visual>"
            "<audio src=\"ms-winsoundevent:Notification.Default\" loop=\"false\"/></toast>");
}

TEST(FileUri, PathsOfTheIconFolder) {
  const struct {
    std::string path, uri;
  } cases[] = {
      {R"(C:\Users\root\Temp\zobrin.png)", "file:///C:/Users/root/Temp/zobrin.png"},
      {R"(C:\Users\김 철수\AppData\Local\Temp\zobrin.png)",
       "file:///C:/Users/%EA%B9%80%20%EC%B2%A0%EC%88%98/AppData/Local/Temp/zobrin.png"},
      {R"(C:\50% off\#1\zobrin.png)", "file:///C:/50%25%20off/%231/zobrin.png"},
      {R"(\\server\share\zobrin.png)", "file://server/share/zobrin.png"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(fileUri(c.path), c.uri) << c.path;
}

TEST_F(ShellTest, MissingToastServiceFallsBackToTheBalloon) {
  notifier.toastError = Error::of("class not registered");
  toastMessage(ctx, "실행안내", "바람솔's 하로비가 실행되었습니다.");
  ASSERT_EQ(notifier.balloons.size(), 1u);
  EXPECT_EQ(notifier.balloons[0].title, "실행안내");
  EXPECT_EQ(notifier.balloons[0].message, "바람솔's 하로비가 실행되었습니다.");
}

TEST_F(ShellTest, OpenWebEscapesEveryAmpersandAndReportsAFailureOnStandardOutput) {
  openWeb(ctx, "http://127.0.0.1:30111/?a=1&b=2&c");
  ASSERT_EQ(runner.calls().size(), 1u);
  EXPECT_EQ(runner.calls()[0].kind, "start");
  EXPECT_EQ(runner.calls()[0].commandLine(), "cmd.exe /D /C start http://127.0.0.1:30111/?a=1^&b=2^&c");
  EXPECT_EQ(consoleAddress(30111), "http://127.0.0.1:30111");
  EXPECT_EQ(adminPageAddress(30111, "00ff"), "http://127.0.0.1:30111/open?key=00ff");
  EXPECT_EQ(guidePageAddress(30111), "http://127.0.0.1:30111/guide");

  runner.respond = [](const RunnerCall&) { return CommandOutput{"", Error::of("cmd.exe: not found")}; };
  ::testing::internal::CaptureStdout();
  openWeb(ctx, "http://127.0.0.1:1");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "cmd.exe: not found\n");
}

TEST_F(ShellTest, PagesOpenThroughTheDesktopShellAndThroughStartOnlyWhereItFails) {
  const std::string address = "http://127.0.0.1:30111/?a=1&b=2";
  const std::string start = "start cmd.exe /D /C start http://127.0.0.1:30111/?a=1^&b=2";
  const struct {
    const char* shell;
    bool present, fails;
    std::vector<std::string> steps;
    std::string reported;
  } cases[] = {
      {"answers", true, false, {"shell " + address}, ""},
      {"fails", true, true, {"shell " + address, start}, "no desktop window\n"},
      {"missing", false, false, {start}, ""},
  };
  for (const auto& c : cases) {
    std::vector<std::string> steps;
    FakeRunner starts(&steps);
    FakeDesktopShell shell(&steps);
    if (c.fails) shell.error = Error::of("no desktop window");
    AppContext app{fs, starts, notifier, wmi, installed};
    if (c.present) app.desktopShell = &shell;
    ::testing::internal::CaptureStdout();
    openWeb(app, address);
    EXPECT_EQ(steps, c.steps) << "the shell " << c.shell;
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.reported) << "the shell " << c.shell;
  }
}

TEST_F(ShellTest, AdministrationPageOpensOnATaskAfterThePause) {
  ctx.consolePort = 30111;
  ctx.consoleKey = "c0ffee";
  const auto t0 = std::chrono::steady_clock::now();
  openAdminPageLater(ctx, std::chrono::milliseconds(200));
  EXPECT_TRUE(runner.calls().empty()) << "the caller does not wait";
  for (int i = 0; i < 500 && runner.calls().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(runner.calls().size(), 1u);
  EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(200));
  EXPECT_EQ(runner.calls()[0].commandLine(), "cmd.exe /D /C start http://127.0.0.1:30111/open?key=c0ffee");
}

TEST_F(ShellTest, TaskCommandsHaveTheirExactArguments) {
  ctx.exeDir = "/Program Files/하로비";
  ctx.exeName = "ZOBRIN.exe";
  runner.respond = [](const RunnerCall&) { return CommandOutput{"BARAMSOL_ZOBRIN_OLD  Ready\r\n", Error::none()}; };
  EXPECT_TRUE(isSchtasksStartUp(runner)) << "a longer name that holds the task's name counts";
  EXPECT_FALSE(setSchtasksStartUp(runner, startUpExecutablePath(ctx)));
  EXPECT_FALSE(removeSchtasksStartUp(runner));
  const std::vector<RunnerCall> calls = runner.calls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].kind, "output");
  EXPECT_EQ(calls[0].args, (CommandArguments{"/D", "/C", "schtasks.exe /Query|findstr BARAMSOL_ZOBRIN"}));
  EXPECT_EQ(calls[0].commandLine(), R"(cmd.exe /D /C "schtasks.exe /Query|findstr BARAMSOL_ZOBRIN")");
  EXPECT_EQ(calls[1].kind, "run");
  EXPECT_EQ(calls[1].args,
            (CommandArguments{"/Create", "/f", "/ru", "administrators", "/tn", "BARAMSOL_ZOBRIN", "/sc", "ONLOGON",
                              "/tr", "\"/Program Files/하로비/ZOBRIN.exe\"", "/rL", "HIGHEST"}))
      << "the value schtasks.exe keeps is the path in quotes, one program even with a blank";
  EXPECT_EQ(
      calls[1].commandLine(),
      R"(schtasks.exe /Create /f /ru administrators /tn BARAMSOL_ZOBRIN /sc ONLOGON /tr "\"/Program Files/하로비/ZOBRIN.exe\"" /rL HIGHEST)");
  EXPECT_EQ(calls[2].kind, "run");
  EXPECT_EQ(calls[2].args, (CommandArguments{"/delete", "/F", "/tn", "BARAMSOL_ZOBRIN"}));

  // Backslashes before a letter stay single: schtasks.exe reads back "C:\Program Files\하로비\ZOBRIN.exe".
  EXPECT_FALSE(setSchtasksStartUp(runner, R"(C:\Program Files\하로비\ZOBRIN.exe)"));
  EXPECT_EQ(runner.calls().back().commandLine(),
            R"(schtasks.exe /Create /f /ru administrators /tn BARAMSOL_ZOBRIN /sc ONLOGON )"
            R"(/tr "\"C:\Program Files\하로비\ZOBRIN.exe\"" /rL HIGHEST)");

  runner.respond = [](const RunnerCall&) { return CommandOutput{"", Error::of("exit status 1")}; };
  EXPECT_FALSE(isSchtasksStartUp(runner)) << "a failing schtasks.exe reads as no task";
  EXPECT_TRUE(setSchtasksStartUp(runner, "C:\\ZOBRIN.exe"));
}

// A task scheduler in memory, answering the commands as schtasks.exe would,
// or failing them all as Wine's does.
struct Scheduler {
  bool exists = false;
  bool working = true;
  std::vector<std::string> steps;
  CommandOutput operator()(const RunnerCall& c) {
    const std::string verb = c.program == "cmd.exe" ? "query" : c.args[0].text;
    steps.push_back(verb);
    if (!working) return {"", Error::of("exit status 1")};
    if (verb == "/Create") exists = true;
    if (verb == "/delete") exists = false;
    return {exists && verb == "query" ? "BARAMSOL_ZOBRIN Ready" : "", Error::none()};
  }
};

TEST_F(ShellTest, SwitchingBootRunReplacesOrRemovesTheTaskAndTellsTheUser) {
  const struct {
    bool on, existed, working;
    std::vector<std::string> steps;
    std::string notice;
  } cases[] = {
      {true, false, true, {"query", "/Create", "query"}, "윈도 시작시 자동실행을 설정하였습니다."},
      {true, true, true, {"query", "/delete", "/Create", "query"}, "윈도 시작시 자동실행을 설정하였습니다."},
      {false,
       true,
       true,
       {"query", "/delete", "query"},
       "윈도 시작시 자동실행 설정을 해제하였습니다. 이제 윈도시작시 하로비가 자동실행 되지 않습니다."},
      {false, false, true, {"query"}, ""},
      {true, false, false, {"query", "/Create", "query"}, ""},  // schtasks.exe fails, as under Wine
      {false, false, false, {"query"}, ""},
  };
  for (const auto& c : cases) {
    Scheduler scheduler{c.existed, c.working, {}};
    runner.respond = std::ref(scheduler);
    notifier.toasts.clear();
    applyBootRun(ctx, c.on);
    EXPECT_EQ(scheduler.steps, c.steps) << c.on << c.existed << c.working;
    if (c.notice.empty()) {
      EXPECT_TRUE(notifier.toasts.empty());
    } else {
      ASSERT_EQ(notifier.toasts.size(), 1u);
      EXPECT_EQ(notifier.toasts[0].title, "설정 완료");
      EXPECT_EQ(notifier.toasts[0].message, c.notice);
    }
  }
}

}  // namespace

// Notifications, opening pages and the logon task, against recording fakes.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <set>
#include <thread>

#include "app/logon_task.h"
#include "app/open_web.h"
#include "app/tray_menu.h"
#include "context/app_context.h"
#include "context/notify.h"
#include "tests/native/fake_app.h"
#include "tests/native/fake_task_scheduler.h"

namespace {

// Each test gets FakeApp's recording fakes, with the icon under a Hangul user folder and Windows
// notifications turned on, so every toast here is expected unless a test turns them off.
class ShellTest : public ::testing::Test, protected FakeApp {
 protected:
  ShellTest() {
    ctx.iconPath = R"(C:\Users\사용자\Temp\zobrin.png)";
    ctx.settings.UseWinNoti = true;
  }
};

// Changes the settings between calls on the same context, which shows the use and mute flags are
// read at each call rather than once at start.
TEST_F(ShellTest, NotificationsFollowTheSettingsReadAtEachCall) {
  const struct { bool use, mute; } cases[] = {{false, false}, {false, true}, {true, false}, {true, true}};
  for (const auto& c : cases) {
    {
      // The settings are changed under their lock, as another thread would change them.
      std::lock_guard<std::mutex> lock(ctx.settingsLock);
      ctx.settings.UseWinNoti = c.use;
      ctx.settings.MuteWinNoti = c.mute;
    }
    // Cleared each round so the checks see only the toast of this case.
    notifier.toasts.clear();
    notifier.toastXmls.clear();
    toastMessage(ctx, "플러그인 정지", "2 개의 프로그램");
    // With notifications off nothing is shown, whatever the mute flag says.
    if (!c.use) {
      EXPECT_TRUE(notifier.toasts.empty()) << "mute " << c.mute;
      continue;
    }
    ASSERT_EQ(notifier.toasts.size(), 1u);
    const Notification& n = notifier.toasts[0];
    EXPECT_EQ(n.appId, "하로비");
    EXPECT_EQ(n.imagePath, ctx.iconPath);
    // Mute is carried twice: in the Notification's silent flag and in the XML, as a silent audio
    // element when muted or the default sound event without a loop otherwise.
    EXPECT_EQ(n.silent, c.mute);
    const std::string& xml = notifier.toastXmls[0];
    EXPECT_EQ(xml.find("<audio silent=\"true\"/>") != std::string::npos, c.mute) << xml;
    EXPECT_EQ(xml.find("ms-winsoundevent:Notification.Default\" loop=\"false\"") != std::string::npos, !c.mute);
  }
  // No toast failed here, so the balloon fallback was never used.
  EXPECT_TRUE(notifier.balloons.empty());
}

// Both texts are shown literally, with the five XML specials escaped and the control character
// left out; the icon path becomes a file URI, with & encoded as %26.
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

// A toast service that answers with an error makes the same title and message go to a balloon
// instead.
TEST_F(ShellTest, MissingToastServiceFallsBackToTheBalloon) {
  notifier.toastError = Error::of("class not registered");
  toastMessage(ctx, "실행안내", "바람솔's 하로비가 실행되었습니다.");
  ASSERT_EQ(notifier.balloons.size(), 1u);
  EXPECT_EQ(notifier.balloons[0].title, "실행안내");
  EXPECT_EQ(notifier.balloons[0].message, "바람솔's 하로비가 실행되었습니다.");
}

// Besides the shell's own failure, the shell being absent is a failure too; no other program is
// ever started to open a page.
TEST_F(ShellTest, PagesOpenOnlyThroughTheDesktopShellAndAFailureIsRecorded) {
  EXPECT_EQ(consoleAddress(30111), "http://127.0.0.1:30111");
  EXPECT_EQ(adminPageAddress(30111, "00ff"), "http://127.0.0.1:30111/open?code=00ff");
  EXPECT_EQ(guidePageAddress(30111), "http://127.0.0.1:30111/guide");

  const std::string address = "http://127.0.0.1:30111/open?code=c0ffee&b=2";
  const struct {
    const char* shell;
    bool present, fails;
    std::vector<std::string> steps;
    // The recorded address is cut at its path, so ".../open?code=c0ffee&b=2" appears as ".../open"
    // and the code never reaches the activity or the standard output.
    std::string recorded;  // the activity's text, and the standard output's line
  } cases[] = {
      {"answers", true, false, {"shell " + address}, ""},
      {"fails", true, true, {"shell " + address},
       "페이지를 열지 못함: http://127.0.0.1:30111/open: no desktop window"},
      {"missing", false, false, {}, "페이지를 열지 못함: http://127.0.0.1:30111/open: no desktop shell to ask"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> steps;
    FakeRunner starts(&steps);
    FakeDesktopShell shell(&steps);
    if (c.fails) shell.error = Error::of("no desktop window");
    // A fresh context for each case, so its activity starts empty.
    AppContext app{fs, starts, notifier, wmi, installed};
    // Without a desktop shell, openWeb has nothing to ask. The runner writes into the same steps,
    // so any program it started would show there.
    if (c.present) app.desktopShell = &shell;
    ::testing::internal::CaptureStdout();
    openWeb(app, address);
    EXPECT_EQ(steps, c.steps) << "the shell " << c.shell << ": nothing else is started";
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.recorded.empty() ? "" : c.recorded + "\n") << c.shell;
    const std::vector<ActivityEvent> events = app.activity.newestFirst();
    if (c.recorded.empty()) {
      EXPECT_TRUE(events.empty()) << c.shell;
      continue;
    }
    ASSERT_EQ(events.size(), 1u) << c.shell;
    EXPECT_EQ(events[0].Cause, cause::pageNotOpened);
    EXPECT_EQ(activityText(events[0]), c.recorded) << "the code stays out";
  }
}

// A clock that moves only when the opening pauses.
struct FakeClock {
  std::chrono::steady_clock::time_point t{};
  std::vector<std::chrono::milliseconds> pauses;
  ShellPatience patience(std::chrono::milliseconds within) {
    ShellPatience p;
    p.within = within;
    p.now = [this] { return t; };
    // Each pause is recorded and moves the clock by its length, so the time elapsed is the sum of
    // the pauses.
    p.pause = [this](std::chrono::milliseconds d) {
      pauses.push_back(d);
      t += d;
    };
    return p;
  }
};

// The codes in the addresses that the shell was asked to open, in order.
std::vector<std::string> openedCodes(const std::vector<std::string>& steps) {
  // A step without the prefix fails the expectation but is still cut at the prefix's length.
  const std::string prefix = "shell http://127.0.0.1:30111/open?code=";
  std::vector<std::string> codes;
  for (const std::string& step : steps) {
    EXPECT_EQ(step.rfind(prefix, 0), 0u) << step;
    codes.push_back(step.substr(prefix.size()));
  }
  return codes;
}

// The shell refuses a set number of times. With a half-minute patience and one-second pauses,
// tries fall at 0, 1, … 30 s: 31 at most. Two refusals give three tries and 2000 ms waited.
TEST_F(ShellTest, TheOpeningAfterStartAsksTheShellEverySecondForHalfAMinuteWithANewCodeEachTime) {
  using std::chrono::milliseconds;
  const struct {
    const char* what;
    milliseconds within;
    int refusals;
    std::size_t asked;
    bool gaveUp;
    milliseconds waited;
  } cases[] = {
      {"answers at the third try", patienceAtStart().within, 2, 3, false, milliseconds(2000)},
      {"never answers", patienceAtStart().within, 1000, 31, true, milliseconds(30000)},
      {"answers at the first try", patienceAtStart().within, 0, 1, false, milliseconds(0)},
      // The tray's menu: the user is there, and so is the desktop.
      {"from the tray", milliseconds(0), 1000, 1, true, milliseconds(0)},
  };
  for (const auto& c : cases) {
    std::vector<std::string> steps;
    FakeRunner starts(&steps);
    FakeDesktopShell shell(&steps);
    shell.refusals = c.refusals;
    AppContext app{fs, starts, notifier, wmi, installed};
    app.desktopShell = &shell;
    app.consolePort = 30111;
    app.consoleKey = "c0ffee";
    FakeClock clock;
    ::testing::internal::CaptureStdout();
    // A patience of zero stands for the tray's menu, whose item 2 opens the page: one try, no
    // waiting, and a refusal gives up at once.
    if (c.within.count() == 0) {
      trayMenuItems(app, nullptr)[2].handler();  // 관리페이지 열기
    } else {
      openAdminPage(app, clock.patience(c.within));
    }
    const std::string reported = ::testing::internal::GetCapturedStdout();
    const std::vector<std::string> codes = openedCodes(steps);
    EXPECT_EQ(codes.size(), c.asked) << c.what << ": nothing but the shell";
    // Each try mints its own code, never the console key, two characters for each of the code's
    // bytes.
    EXPECT_EQ(std::set<std::string>(codes.begin(), codes.end()).size(), codes.size()) << c.what << ": a code a try";
    for (const std::string& code : codes) {
      EXPECT_EQ(code.size(), 2 * OpeningCodes::kBytes) << c.what;
      EXPECT_NE(code, app.consoleKey) << c.what;
    }
    // The code of the last try is the one that may reach a browser.
    if (!codes.empty()) {
      EXPECT_TRUE(app.openingCodes.redeem(codes.back())) << c.what;
    }
    const std::vector<ActivityEvent> events = app.activity.newestFirst();
    // Giving up leaves one activity event and prints its reason, with the address cut at /open.
    EXPECT_EQ(events.size(), c.gaveUp ? 1u : 0u) << c.what;
    EXPECT_EQ(clock.t - std::chrono::steady_clock::time_point{}, c.waited) << c.what;
    for (milliseconds pause : clock.pauses) EXPECT_EQ(pause, milliseconds(1000)) << c.what;
    EXPECT_EQ(reported,
              c.gaveUp ? "페이지를 열지 못함: http://127.0.0.1:30111/open: find the desktop window: 0x80004005\n" : "")
        << c.what;
  }
  EXPECT_EQ(patienceAtStart().every, milliseconds(1000));
}

// The random source fails, so no code and no address can be made; the shell is never asked and the
// activity records why.
TEST_F(ShellTest, WithoutARandomSourceThePageIsNotOpenedAndTheActivitySaysWhy) {
  std::vector<std::string> steps;
  FakeRunner starts(&steps);
  FakeDesktopShell shell(&steps);
  AppContext app{fs, starts, notifier, wmi, installed};
  app.desktopShell = &shell;
  app.openingCodes.setSources({}, [] { return std::optional<std::string>(); });
  ::testing::internal::CaptureStdout();
  trayMenuItems(app, nullptr)[2].handler();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "페이지를 열지 못함: (no address): no opening code: the system's random source failed\n");
  EXPECT_TRUE(steps.empty());
  ASSERT_EQ(app.activity.newestFirst().size(), 1u);
  EXPECT_EQ(app.activity.newestFirst()[0].Cause, cause::pageNotOpened);
}

// openAdminPageLater returns at once and asks the shell from elsewhere after the pause. The
// promise hands the time and the address of that request back to the test.
TEST_F(ShellTest, AdministrationPageOpensOnATaskAfterThePause) {
  // Tells the test when and what it was asked to open.
  struct Signalling final : DesktopShell {
    std::promise<std::pair<std::chrono::steady_clock::time_point, std::string>> asked;
    Error open(const std::string& address) override {
      asked.set_value({std::chrono::steady_clock::now(), address});
      return Error::none();
    }
  } shell;
  ctx.desktopShell = &shell;
  ctx.consolePort = 30111;
  ctx.consoleKey = "c0ffee";
  std::future<std::pair<std::chrono::steady_clock::time_point, std::string>> asked = shell.asked.get_future();
  const auto t0 = std::chrono::steady_clock::now();
  openAdminPageLater(ctx, std::chrono::milliseconds(200));
  // Checked with no wait right after the call: the request has not happened yet.
  EXPECT_NE(asked.wait_for(std::chrono::milliseconds(0)), std::future_status::ready) << "the caller does not wait";
  ASSERT_EQ(asked.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  const auto [when, address] = asked.get();
  EXPECT_GE(when - t0, std::chrono::milliseconds(200));
  const std::string prefix = "http://127.0.0.1:30111/open?code=";
  ASSERT_EQ(address.rfind(prefix, 0), 0u) << address;
  EXPECT_TRUE(ctx.openingCodes.redeem(address.substr(prefix.size())));
  // The page is opened through the shell alone; no program is run for it.
  EXPECT_TRUE(runner.calls().empty());
}

TEST(StartUpTask, TheDefinitionRunsTheQuotedPathAtEveryLogonWithoutTheSchedulersLimits) {
  // A blank, Hangul and a character that XML escapes; read back, the
  // command is the whole path in quotes.
  const std::string definition = logonTaskDefinition(R"(C:\Program Files\하로비 & co\ZOBRIN.exe)");
  const struct {
    const char* path;
    std::optional<std::string> value;
  } read[] = {
      {"@version", "1.2"},
      {"Triggers/LogonTrigger/Enabled", "true"},
      {"Triggers/LogonTrigger/Delay", "PT30S"},
      // The trigger names no user: any user's logon starts it.
      {"Triggers/LogonTrigger/UserId", std::nullopt},
      {"Principals/Principal/GroupId", "S-1-5-32-544"},
      {"Principals/Principal/UserId", std::nullopt},
      {"Principals/Principal/RunLevel", "HighestAvailable"},
      // Each administrator who logs on gets one: the mutex is the session's.
      {"Settings/MultipleInstancesPolicy", "Parallel"},
      {"Settings/DisallowStartIfOnBatteries", "false"},
      {"Settings/StopIfGoingOnBatteries", "false"},
      {"Settings/ExecutionTimeLimit", "PT0S"},
      // A normal program's priority, not the scheduler's 7.
      {"Settings/Priority", "4"},
      {"Actions/Exec/Command", R"("C:\Program Files\하로비 & co\ZOBRIN.exe")"},
      {"Actions/Exec/Arguments", std::nullopt},
  };
  // An element that is absent from the definition reads back as nullopt.
  for (const auto& r : read) EXPECT_EQ(taskElement(definition, r.path), r.value) << r.path;
  // Quotes and angle brackets in the path survive the XML escaping: the command read back is the
  // raw path in quotes, with its inner quote left as it is.
  EXPECT_EQ(taskElement(logonTaskDefinition("C:\\a<b>\"c.exe"), "Actions/Exec/Command"), "\"C:\\a<b>\"c.exe\"");
}

// Turning it on registers the task and then queries to confirm it. A refused update is followed by
// a delete and a second register. Turning it off queries, and deletes only a task that exists. A
// toast comes only when the task's final state is the one asked for.
TEST_F(ShellTest, SwitchingBootRunReplacesOrRemovesTheTaskAndTellsTheUser) {
  ctx.exeDir = R"(C:\Program Files\하로비)";
  ctx.exeName = "ZOBRIN.exe";
  const std::string on = "윈도 시작시 자동실행을 설정하였습니다.";
  const std::string off = "윈도 시작시 자동실행 설정을 해제하였습니다. 이제 윈도시작시 하로비가 자동실행 되지 않습니다.";
  const struct {
    const char* what;
    bool on, existed, oldForm, reachable;
    std::vector<std::string> steps;
    std::string notice;
    bool after;
  } cases[] = {
      {"on, none", true, false, false, true, {"register", "query"}, on, true},
      {"on, over one", true, true, false, true, {"register", "query"}, on, true},
      // The scheduler will not update one of another principal in place.
      {"on, over an old one", true, true, true, true, {"register", "query", "delete", "register", "query"}, on, true},
      {"off", false, true, false, true, {"query", "delete", "query"}, off, false},
      {"off, none", false, false, false, true, {"query"}, "", false},
      {"on, no scheduler", true, false, false, false, {"register", "query", "query"}, "", false},
      {"off, no scheduler", false, false, false, false, {"query"}, "", false},
  };
  for (const auto& c : cases) {
    FakeTaskScheduler scheduler;
    // The earlier task's body differs from any real definition, so the command checked below shows
    // it was replaced and not kept.
    if (c.existed) scheduler.tasks[kLogonTaskName] = "<Task>an earlier one</Task>";
    scheduler.refusesUpdate = c.oldForm;
    scheduler.reachable = c.reachable;
    notifier.toasts.clear();
    applyBootRun(ctx, scheduler, c.on);
    EXPECT_EQ(scheduler.steps, c.steps) << c.what;
    EXPECT_EQ(scheduler.tasks.count(kLogonTaskName) > 0, c.after) << c.what;
    if (c.after) {
      EXPECT_EQ(taskElement(scheduler.tasks[kLogonTaskName], "Actions/Exec/Command"),
                "\"" + logonTaskProgram(ctx) + "\"")
          << c.what;
    }
    if (c.notice.empty()) {
      EXPECT_TRUE(notifier.toasts.empty()) << c.what;
    } else {
      ASSERT_EQ(notifier.toasts.size(), 1u) << c.what;
      EXPECT_EQ(notifier.toasts[0].title, "설정 완료");
      EXPECT_EQ(notifier.toasts[0].message, c.notice);
    }
  }
  // Every change goes through the scheduler object; no command-line tool is run for the task.
  EXPECT_TRUE(runner.calls().empty()) << "no program runs for the task";
}

}  // namespace

// Opening a site: the start of its plug-ins, the wait for them on a fake
// clock, the shell's opening, and the tray's list of favourites.
#include "control/site_opening.h"

#include <gtest/gtest.h>

#include "app/tray_menu.h"
#include "console/routes.h"
#include "tests/native/console_fixture.h"

namespace {

constexpr const char* kBank = "우리은행";
constexpr const char* kBankUrl = "https://bank.example/login?from=zobrin";
const std::string kNetStartVsvc = R"(C:\Windows\system32\cmd.exe /D /V:OFF /C C:\Windows\system32\net.exe start Vsvc)";

oneTarget site(std::string name, std::string url, std::vector<Win32_Process> processes = {},
               std::vector<Win32_Service> services = {}) {
  oneTarget entry;
  entry.SiteName = std::move(name);
  entry.SiteUrl = std::move(url);
  entry.Process = std::move(processes);
  entry.Service = std::move(services);
  return entry;
}

Win32_Process program(std::string name, std::string line) {
  Win32_Process p;
  p.Name = std::move(name);
  p.CommandLine = std::move(line);
  return p;
}

Win32_Service service(std::string name, std::string state) {
  Win32_Service s;
  s.Name = std::move(name);
  s.State = std::move(state);
  s.AcceptStop = s.State == "Running";
  return s;
}

// A clock that only the opening's pauses move, with a hook at each pause.
struct FakeWaitClock {
  std::chrono::steady_clock::time_point now{};
  int pauses = 0;
  std::function<void(int)> onPause;

  OpeningWait wait() {
    OpeningWait w;
    w.now = [this] { return now; };
    w.pause = [this](std::chrono::milliseconds d) {
      now += d;
      ++pauses;
      if (onPause) onPause(pauses);
    };
    return w;
  }
  std::chrono::milliseconds elapsed() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(now - std::chrono::steady_clock::time_point{});
  }
};

class SiteOpeningTest : public ::testing::Test, protected FakeApp {
 protected:
  SiteOpeningTest() : shell(&steps), runs(&steps) {
    ctx.settings.UseWinNoti = true;
    ctx.desktopShell = &shell;
    ctx.catalogue.Targets = {
        site(kBank, kBankUrl, {program("agent.exe", R"(C:\V\agent.exe)")}, {service("Vsvc", "Stopped")}),
    };
    wmi.services = {service("Vsvc", "Stopped")};
  }

  SiteOpening open(const std::string& name) {
    AppContext app{fs, runs, notifier, wmi, installed};
    app.settings = ctx.settings;
    app.catalogue = ctx.catalogue;
    app.desktopShell = &shell;
    app.watched = ctx.watched;
    SiteOpening opening = openSite(app, name, clock.wait());
    events = app.activity.newestFirst();
    watched = app.watched;
    return opening;
  }

  std::vector<std::string> steps;
  FakeDesktopShell shell;
  FakeRunner runs;
  FakeWaitClock clock;
  std::vector<ActivityEvent> events;
  WatchedBrowsers watched;
};

TEST_F(SiteOpeningTest, StartsThenWaitsUntilTheServiceRunsAndTheProgramExistsThenOpens) {
  // net start returns once the service is on its way; it reports running
  // two looks later, and the program's process shows two looks after that.
  clock.onPause = [&](int pause) {
    steps.push_back("look " + std::to_string(pause));
    if (pause == 2) wmi.services = {service("Vsvc", "Running")};
    if (pause == 4) wmi.processes = {program("agent.exe", "")};
  };
  wmi.services = {service("Vsvc", "Stopped")};
  const SiteOpening opening = open(kBank);

  EXPECT_EQ(steps, (std::vector<std::string>{"run " + kNetStartVsvc, R"(user C:\V\agent.exe)", "look 1", "look 2",
                                             "look 3", "look 4", std::string("shell ") + kBankUrl}));
  EXPECT_EQ(clock.elapsed(), std::chrono::milliseconds(1000)) << "one look every 250 ms";
  EXPECT_TRUE(opening.refusal.empty());
  EXPECT_TRUE(opening.opened);
  EXPECT_FALSE(opening.waitedOut);
  EXPECT_EQ(opening.notice.title, "사이트 열기");
  EXPECT_EQ(opening.notice.message, "우리은행\n1 개의 프로그램과 1 개의 서비스를 실행하였습니다.");
  ASSERT_EQ(notifier.toasts.size(), 1u);
  EXPECT_EQ(notifier.toasts[0].title, "사이트 열기");

  ASSERT_EQ(events.size(), 1u) << "one event, the start's commands in it";
  EXPECT_EQ(events[0].Cause, "사이트 열기");
  EXPECT_EQ(events[0].Sites, std::vector<std::string>{kBank});
  EXPECT_EQ(events[0].Commands.size(), 2u);
  EXPECT_EQ(activityText(events[0]), std::string("사이트 열기: 우리은행 (명령 2개), 주소를 엶: ") + kBankUrl);
  // The log quotes the site as every start's line does.
  const std::string line = activityLogLine(events[0]);
  EXPECT_NE(line.find(std::string(" 사이트 열기: \"우리은행\" (명령 2개), 주소를 엶: ") + kBankUrl + " | "),
            std::string::npos)
      << line;
}

TEST_F(SiteOpeningTest, APlugInThatNeverRunsEndsTheWaitAtFifteenSecondsAndTheSiteStillOpens) {
  // The service is started but never reports running; the program cannot
  // be started at all.
  runs.respond = [](const RunnerCall& call) {
    CommandOutput out;
    if (call.kind == "user") out.error = Error::of("사용자 권한으로 시작하지 못함: no shell");
    return out;
  };
  clock.onPause = [&](int) { wmi.services = {service("Vsvc", "Start Pending")}; };
  const SiteOpening opening = open(kBank);

  EXPECT_EQ(clock.elapsed(), std::chrono::milliseconds(15000));
  EXPECT_TRUE(opening.waitedOut);
  EXPECT_EQ(opening.notReady, std::vector<std::string>{"Vsvc"}) << "a program that failed is not waited for";
  EXPECT_EQ(steps.back(), std::string("shell ") + kBankUrl);
  EXPECT_TRUE(opening.opened);
  EXPECT_EQ(opening.notice.message,
            "우리은행\n0 개의 프로그램과 1 개의 서비스를 실행하였습니다.\n실패 1개 — 자세한 것은 최근 활동\n"
            "15초 동안 준비되지 않은 플러그인이 있어 그대로 엽니다.");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(activityText(events[0]), std::string("사이트 열기: 우리은행 (명령 2개, 실패 1개), 15초 동안 준비되지 "
                                                 "않은 플러그인이 있음, 주소를 엶: ") +
                                         kBankUrl);
}

TEST_F(SiteOpeningTest, AShellThatRefusesIsToldInTheNoticeAndTheActivity) {
  wmi.services = {service("Vsvc", "Running")};
  wmi.processes = {program("agent.exe", "")};
  shell.error = Error::of("find the desktop window: 0x80004005");
  const SiteOpening opening = open(kBank);
  EXPECT_FALSE(opening.opened);
  EXPECT_EQ(opening.notice.message,
            "우리은행\n실행할 플러그인이 없습니다.\n사이트 주소를 열지 못했습니다 — 자세한 것은 최근 활동");
  ASSERT_EQ(notifier.toasts.size(), 1u) << "nothing started, but the failure is told";
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(activityText(events[0]), std::string("사이트 열기: 우리은행, 주소를 열지 못함: ") + kBankUrl +
                                         ": find the desktop window: 0x80004005");
}

TEST_F(SiteOpeningTest, AnUnknownSiteOrOneWithoutAUsableAddressStartsAndOpensNothing) {
  ctx.catalogue.Targets->push_back(site("홈택스", "", {program("tax.exe", R"(C:\T\tax.exe)")}));
  ctx.catalogue.Targets->push_back(site("악성", "javascript:alert(1)", {program("x.exe", R"(C:\X\x.exe)")}));
  ctx.catalogue.Targets->push_back(
      site("파일", R"(C:\Windows\system32\calc.exe)", {program("y.exe", R"(C:\Y\y.exe)")}));
  const struct {
    const char* name;
    const char* why;
  } cases[] = {
      {"국민은행", "no such site"},
      {"우리은행 ", "a name is taken as stored, blanks and all"},
      {"홈택스", "no address"},
      {"악성", "not an http address"},
      {"파일", "a program's path, which the shell would run"},
  };
  for (const auto& c : cases) {
    const SiteOpening opening = open(c.name);
    EXPECT_FALSE(opening.refusal.empty()) << c.why;
    EXPECT_FALSE(opening.opened) << c.why;
  }
  EXPECT_TRUE(steps.empty()) << "nothing started, nothing opened";
  EXPECT_TRUE(wmi.queries().empty());
  EXPECT_TRUE(notifier.toasts.empty());
}

TEST_F(SiteOpeningTest, TheSiteIsHeldAsThePagesStartHoldsIt) {
  // The page stopped the bank while a window showed it, and another site.
  browserProcess browser;
  browser.ProcessID = 7;
  browser.DetectSites = {{kBank, {}, true}, {"홈택스", {}, true}};
  ctx.watched.browsers = {browser};
  wmi.services = {service("Vsvc", "Running")};
  wmi.processes = {program("agent.exe", "")};
  open(kBank);
  ASSERT_EQ(watched.browsers.size(), 1u);
  EXPECT_FALSE(watched.browsers[0].DetectSites[0].stoppedFromPage) << "its start lifts the page's stop";
  EXPECT_TRUE(watched.browsers[0].DetectSites[1].stoppedFromPage) << "another site keeps it";
}

TEST(SiteOpeningNotice, CountsAsTheStartAndAddsTheWaitAndTheOpening) {
  const struct {
    SiteOpeningOutcome outcome;
    const char* message;
  } cases[] = {
      {{" 우리은행 ", {2, 1, 0, 0, 0}, 0, true}, "우리은행\n2 개의 프로그램과 1 개의 서비스를 실행하였습니다."},
      {{"우리은행", {0, 0, 0, 1, 2}, 0, true},
       "우리은행\n0 개의 프로그램과 0 개의 서비스를 실행하였습니다.\n실패 1개 · 설치되지 않음 2개 — 자세한 것은 최근 "
       "활동"},
      {{"우리은행", {0, 0, 0, 0, 1}, 0, true},
       "우리은행\n0 개의 프로그램과 0 개의 서비스를 실행하였습니다.\n설치되지 않음 1개 — 자세한 것은 최근 활동"},
      {{"우리은행", {1, 0, 0, 0, 0}, 15, false},
       "우리은행\n1 개의 프로그램과 0 개의 서비스를 실행하였습니다.\n15초 동안 준비되지 않은 플러그인이 있어 그대로 "
       "엽니다.\n사이트 주소를 열지 못했습니다 — 자세한 것은 최근 활동"},
  };
  for (const auto& c : cases) {
    const NoticeText notice = siteOpenedNotice(c.outcome);
    EXPECT_EQ(notice.title, "사이트 열기");
    EXPECT_EQ(notice.message, c.message);
  }
}

class TrayFavouritesTest : public ::testing::Test, protected FakeApp {
 protected:
  TrayFavouritesTest() {
    ctx.desktopShell = &shell;
    ctx.startTask = [this](std::function<void()> task) { tasks.push_back(std::move(task)); };
    ctx.catalogue.Targets = {site("A", "https://a.example/"), site("B", "https://b.example/"),
                             site("C", "https://c.example/"), site("A", "")};
  }
  std::vector<std::string> labels(const std::vector<TrayMenuItem>& items) {
    std::vector<std::string> out;
    for (const TrayMenuItem& item : items) out.push_back(item.label);
    return out;
  }
  FakeDesktopShell shell;
  std::vector<std::function<void()>> tasks;
};

TEST_F(TrayFavouritesTest, WithoutFavouritesTheSubmenuHoldsOneDisabledLine) {
  for (const std::vector<std::string>& favourites :
       {std::vector<std::string>{}, std::vector<std::string>{"없는 사이트"}}) {
    ctx.settings.FavoriteSites = favourites;
    const std::vector<TrayMenuItem> items = favouriteSiteItems(ctx);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].label, "관리 페이지에서 ☆를 눌러 즐겨찾기를 추가하십시오");
    EXPECT_FALSE(items[0].enabled);
    EXPECT_FALSE(items[0].handler);
  }
}

TEST_F(TrayFavouritesTest, FavouritesAreListedInTheCataloguesOrderAndOpenTheirSiteOffTheTraysThread) {
  ctx.settings.FavoriteSites = {"C", "없는 사이트", "A"};
  const std::vector<TrayMenuItem> menu = trayMenuItems(ctx, nullptr);
  EXPECT_EQ(labels(menu), (std::vector<std::string>{"바람솔's 하로비", "", "관리페이지 열기", "사이트 열기", "종료"}));
  ASSERT_TRUE(menu[3].listChildren);
  const std::vector<TrayMenuItem> sites = menu[3].listChildren();
  EXPECT_EQ(labels(sites), (std::vector<std::string>{"A", "C"})) << "each once, names not in the catalogue left out";

  sites[1].handler();
  EXPECT_TRUE(shell.opened.empty()) << "the tray's thread only hands the opening on";
  ASSERT_EQ(tasks.size(), 1u);
  tasks[0]();
  EXPECT_EQ(shell.opened, std::vector<std::string>{"https://c.example/"});

  // The submenu is listed when the menu opens: a favourite added since shows.
  ctx.settings.FavoriteSites.push_back("B");
  EXPECT_EQ(labels(menu[3].listChildren()), (std::vector<std::string>{"A", "B", "C"}));
}

class OpenSiteRouteTest : public ::testing::Test, protected ConsoleFixture {
 protected:
  OpenSiteRouteTest() { ctx.desktopShell = &shell; }
  FakeDesktopShell shell;
};

TEST_F(OpenSiteRouteTest, AnswersAsTheStartWithTheAddressOrRefusesWithAnEmptyBody) {
  ctx.catalogue.Targets = {site(kBank, kBankUrl, {program("agent.exe", R"(C:\V\agent.exe)")}), site("홈택스", "")};
  // Started, and its process there at the first look.
  runner.respond = [this](const RunnerCall&) {
    wmi.processes = {program("agent.exe", "")};
    return CommandOutput{};
  };
  EXPECT_EQ(get("/openSite", {{"site", kBank}}).body,
            R"({"Action":"open","Sites":["우리은행"],"Done":1,"Failed":0,"NotInstalled":0,"Title":"사이트 열기",)"
            R"("Message":"우리은행\n1 개의 프로그램과 0 개의 서비스를 실행하였습니다.",)"
            R"("Url":"https://bank.example/login?from=zobrin","Opened":true})");
  EXPECT_EQ(shell.opened, std::vector<std::string>{kBankUrl});

  for (const char* refused : {"홈택스", "국민은행", ""}) {
    const HttpReply reply = get("/openSite", {{"site", refused}});
    EXPECT_EQ(reply.status, 200) << refused;
    EXPECT_EQ(reply.body, "") << refused;
  }
  EXPECT_EQ(shell.opened.size(), 1u);
  EXPECT_EQ(runner.calls().size(), 1u);
  // Only the page gets in, with the key.
  Call keyless{"/openSite", {{"site", kBank}}};
  keyless.headers.erase("x-zobrin-key");
  EXPECT_EQ(send(keyless).status, 403);
  EXPECT_EQ(shell.opened.size(), 1u);
}

}  // namespace

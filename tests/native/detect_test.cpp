// The site detection against fake window titles, a catalogue set by the
// test and a runner that records every program started.
#include "watch/detect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

#include "control/plug_in_control.h"
#include "tests/native/fake_app.h"
#include "tests/native/site_entries.h"

namespace {

using namespace std::chrono_literals;

// An entry whose one program is started by its path.
oneTarget site(std::string name, std::string program) {
  oneTarget entry;
  entry.SiteName = std::move(name);
  Win32_Process item;
  item.Name = program + ".exe";
  item.CommandLine = "C:\\plugins\\" + program + ".exe";
  entry.Process = std::vector<Win32_Process>{item};
  return entry;
}

class DetectTest : public ::testing::Test, protected FakeApp {
 protected:
  DetectTest() {
    ctx.settings.DetectWeb = true;
    ctx.settings.UseWinNoti = true;
    ctx.steadyNow = [this] { return clock; };
    // Programs that are started run, and taskkill ends them, as WMI will
    // then tell the next stop or start.
    runner.respond = [this](const RunnerCall& call) {
      if (call.kind == "user") {
        Win32_Process p;
        p.Name = call.program.substr(call.program.find_last_of('\\') + 1);
        wmi.processes.push_back(p);
      }
      const std::string line = call.commandLine();
      if (const std::size_t at = line.find("taskkill.exe /IM "); at != std::string::npos) {
        const std::size_t from = at + 17;
        const std::string name = line.substr(from, line.find(' ', from) - from);
        std::erase_if(wmi.processes, [&](const Win32_Process& p) { return p.Name == name; });
      }
      return CommandOutput{};
    };
  }

  void catalogue(std::vector<oneTarget> entries) { ctx.catalogue.Targets = std::move(entries); }
  // A browser that the event library reported, with its one window.
  void browse(std::uint64_t window, std::uint32_t process, std::string title) {
    addNewBrowser(ctx, process, static_cast<std::uint32_t>(window));
    windows.setProcess(process, {1, "C:\\Program Files\\Google\\Chrome\\Application\\chrome.exe"});
    titles.titles[window] = std::move(title);
  }
  // A window that the scan finds, of a process of that executable.
  void show(std::uint64_t window, std::uint32_t process, std::string title, std::string exe = "msedge.exe",
            std::uint64_t startTime = 1) {
    windows.setProcess(process, {startTime, "C:\\Program Files\\Browser\\" + exe});
    windows.addWindow({window, process});
    titles.titles[window] = std::move(title);
  }
  void later(std::chrono::milliseconds by) { clock += by; }
  // The programs started since the last call.
  std::vector<std::string> pass() {
    detectSitePass(ctx, watch);
    return startedSinceLastLook();
  }
  std::vector<std::string> startedSinceLastLook() {
    std::vector<std::string> started;
    const std::vector<RunnerCall> calls = runner.calls();
    for (std::size_t i = seenCalls; i < calls.size(); ++i) {
      if (calls[i].kind == "user") started.push_back(calls[i].program);
    }
    seenCalls = calls.size();
    return started;
  }
  std::vector<std::string> running() {
    std::vector<std::string> names;
    for (const Win32_Process& p : wmi.processes) names.push_back(p.Name);
    std::sort(names.begin(), names.end());
    return names;
  }
  int notices(const std::string& title) {
    return static_cast<int>(std::count_if(notifier.toasts.begin(), notifier.toasts.end(),
                                          [&](const Notification& n) { return n.title == title; }));
  }
  std::vector<std::string> sitesOf(std::uint32_t process) {
    for (const browserProcess& b : ctx.watched.browsers) {
      if (b.ProcessID == process) return ::sitesOf(ctx.watched, process);
    }
    ADD_FAILURE() << "no browser " << process;
    return {};
  }
  std::vector<std::uint32_t> browserIds() {
    std::vector<std::uint32_t> ids;
    for (const browserProcess& b : ctx.watched.browsers) ids.push_back(b.ProcessID);
    return ids;
  }

  FakeWindowTitles titles;
  FakeWindowList windows;
  BrowserWatch watch{titles, windows};
  std::chrono::steady_clock::time_point clock{std::chrono::hours(1)};
  std::size_t seenCalls = 0;
};

using Started = std::vector<std::string>;
using Sites = std::vector<std::string>;

TEST(FindMatchSite, TheLongerOfNestedNamesWinsAndCatalogueOrderDecidesTheRest) {
  struct Case {
    std::vector<std::string> names;
    std::string title;
    std::string name;
    int position;
  };
  const Case cases[] = {
      {{"홈택스", "정부24"}, "국세청 홈택스 - Chrome", "홈택스", 0},
      {{"홈택스", "정부24"}, "정부24 - Whale", "정부24", 1},
      // Names that do not hold each other: the earlier entry wins, whatever
      // their lengths or places in the title.
      {{"홈택스", "정부24"}, "정부24 홈택스 - Chrome", "홈택스", 0},
      {{"정부24", "국세청 홈택스"}, "국세청 홈택스 정부24 - Chrome", "정부24", 0},
      {{"우리은행", "하나은행"}, "하나은행 우리은행 - Chrome", "우리은행", 0},
      // A name inside a longer name that occurs too never wins, before or
      // after it in the catalogue.
      {{"민원24", "정부24", "경찰청교통민원24"}, "경찰청교통민원24 - Chrome", "경찰청교통민원24", 2},
      {{"경찰청교통민원24", "민원24"}, "경찰청교통민원24 - Chrome", "경찰청교통민원24", 0},
      {{"민원24", "경찰청교통민원24"}, "민원24 - Chrome", "민원24", 0},
      // Held by the winner, 민원24 stands aside; 정부24 holds nothing and is earlier.
      {{"민원24", "정부24", "경찰청교통민원24"}, "경찰청교통민원24 · 정부24", "정부24", 1},
      // A name held by a longer catalogued one that is not in the title still wins.
      {{"경찰청교통민원24", "민원24"}, "민원24 - Chrome", "민원24", 1},
      // The same name twice: the first entry.
      {{"홈택스", "홈택스"}, "홈택스 - Chrome", "홈택스", 0},
      // Blanks at a stored name's ends do not count; the stored name is what is found.
      {{" IBK기업은행"}, "IBK기업은행 - Chrome", " IBK기업은행", 0},
      {{"기업은행", " IBK기업은행 "}, "IBK기업은행 - Chrome", " IBK기업은행 ", 1},
      {{"\xE3\x80\x80신협\xC2\xA0"}, "신협 - Chrome", "\xE3\x80\x80신협\xC2\xA0", 0},
      // Blanks inside a name do count.
      {{"국세청 홈택스"}, "국세청홈택스 - Chrome", "", -1},
      // Bytes, not letters: case counts.
      {{"Hometax"}, "HOMETAX - Chrome", "", -1},
      // A blank name is in no title.
      {{"", " ", "홈택스"}, "홈택스", "홈택스", 2},
      {{""}, "홈택스", "", -1},
      {{}, "홈택스", "", -1},
  };
  for (const Case& c : cases) {
    targetData catalogue;
    std::vector<oneTarget> entries;
    for (const std::string& n : c.names) entries.push_back(site(n, "x"));
    catalogue.Targets = entries;
    const SiteMatch match = findMatchSite(catalogue, c.title);
    EXPECT_EQ(match.name, c.name) << c.title;
    EXPECT_EQ(match.position, c.position) << c.title;
  }
  EXPECT_EQ(findMatchSite(targetData{}, "홈택스").position, -1) << "a catalogue without Targets";
}

// Moving from a site to one whose name holds the first is a new visit: the
// shorter name, recorded before, neither holds the browser back nor counts
// as seen, and a stored name with blanks at its ends is found and recorded
// as it is stored.
TEST_F(DetectTest, ASiteWhoseNameHoldsARecordedOneIsRecordedToo) {
  catalogue({site("민원24", "anysign"), site("경찰청교통민원24", "nxkey"), site(" IBK기업은행", "ibk")});
  ctx.settings.ReleaseAfterMinutes.value = 1;
  browse(11, 100, "민원24 - Chrome");
  EXPECT_EQ(pass(), Started{"C:\\plugins\\anysign.exe"});
  titles.titles[11] = "경찰청교통민원24 - Chrome";
  EXPECT_EQ(pass(), Started{"C:\\plugins\\nxkey.exe"});
  EXPECT_EQ(sitesOf(100), (Sites{"민원24", "경찰청교통민원24"}));

  // Out of sight for the release time, though its name is in the title.
  later(61s);
  pass();
  EXPECT_EQ(sitesOf(100), Sites{"경찰청교통민원24"});

  titles.titles[11] = "IBK기업은행 - Chrome";
  EXPECT_EQ(pass(), Started{"C:\\plugins\\ibk.exe"});
  EXPECT_EQ(sitesOf(100), (Sites{"경찰청교통민원24", " IBK기업은행"}));
}

TEST_F(DetectTest, ASiteShownIsRecordedAndItsEntriesStartedOnce) {
  catalogue({site("홈택스", "veraport"), site("정부24", "anysign"), site("홈택스", "nxkey")});
  browse(11, 100, "국세청 홈택스 - Chrome");
  browse(22, 200, "홈택스 로그인 - Whale");
  browse(33, 300, "새 탭 - Chrome");
  bool bothLocked = false;
  runner.respond = [&](const RunnerCall&) {
    bothLocked = catalogueAndBrowsersLocked(ctx);
    return CommandOutput{};
  };

  // The same site in two browsers: recorded for both, each entry started once.
  EXPECT_EQ(pass(), (Started{"C:\\plugins\\veraport.exe", "C:\\plugins\\nxkey.exe"}));
  EXPECT_TRUE(bothLocked);
  EXPECT_EQ(sitesOf(100), Sites{"홈택스"});
  EXPECT_EQ(sitesOf(200), Sites{"홈택스"});
  EXPECT_EQ(sitesOf(300), Sites{});
  ASSERT_GE(notifier.toasts.size(), 1u);
  EXPECT_EQ(notifier.toasts[0].title, "실시간 감지 - 사이트 감지");
  EXPECT_EQ(notifier.toasts[0].message,
            "웹브라우저를 감지하였습니다. 관련된 플러그인을 시작합니다. 잠시만기다리세요...\n감지한 사이트: 홈택스");

  // Still on the site, or back on it later: nothing starts again.
  const std::size_t toasts = notifier.toasts.size();
  EXPECT_EQ(pass(), Started{});
  titles.titles[11] = "새 탭 - Chrome";
  EXPECT_EQ(pass(), Started{});
  titles.titles[11] = "홈택스 - Chrome";
  EXPECT_EQ(pass(), Started{});
  EXPECT_EQ(notifier.toasts.size(), toasts);

  // On to another site: it is recorded beside the first and started.
  titles.titles[11] = "정부24 - Chrome";
  EXPECT_EQ(pass(), Started{"C:\\plugins\\anysign.exe"});
  EXPECT_EQ(sitesOf(100), (Sites{"홈택스", "정부24"}));
}

// The step that reads the titles decides what is to start and starts
// nothing itself: each site once, with the browsers that showed it, and
// not one that the page stopped while a window showed it.
TEST_F(DetectTest, MatchingTheTitlesGivesEachSiteToStartOnceWithItsBrowsers) {
  catalogue({site("홈택스", "veraport"), site("정부24", "anysign"), site("국민은행", "nxkey")});
  show(1, 10, "국세청 홈택스 - Chrome", "chrome.exe");
  show(2, 20, "홈택스 - Microsoft Edge");
  show(3, 20, "정부24 - Microsoft Edge");
  show(4, 30, "KB국민은행 - Whale", "whale.exe");
  browse(5, 40, "국민은행 - Chrome");
  ctx.watched.browsers.back().Executable.clear();
  // 국민은행 is already shown elsewhere and was stopped from the page.
  ctx.watched.browsers.push_back({9, 90});
  windows.setProcess(90, {1, "C:\\Whale\\whale.exe"});
  (void)recordSite(ctx.watched, 90, "국민은행", clock - 1min);
  noteSitesFromPage(ctx, {"국민은행"}, true);
  const std::vector<BrowserWindow> scanned = watch.windows.scan();
  refreshBrowsers(ctx, watch.windows, scanned);

  const SitesToStart seen = matchTitles(ctx, ctx.settings, scanned, titles, clock);
  EXPECT_EQ(seen.sites, (Sites{"홈택스", "정부24"}));
  EXPECT_EQ(seen.browsers, (std::vector<std::string>{"chrome.exe", "msedge.exe"}));
  EXPECT_TRUE(runner.calls().empty());
  EXPECT_EQ(sitesOf(30), Sites{"국민은행"});
  EXPECT_EQ(sitesOf(40), Sites{"국민은행"});
  EXPECT_EQ(watchedSites(ctx.watched).at("국민은행").lastSeen, clock);
  EXPECT_TRUE(matchTitles(ctx, ctx.settings, scanned, titles, clock).sites.empty()) << "all recorded now";
}

TEST_F(DetectTest, TwoSitesInOneTitleRecordOnlyTheFirstWhileItStaysInTheTitle) {
  catalogue({site("홈택스", "a"), site("정부24", "b")});
  browse(1, 10, "정부24 홈택스 연계 - Chrome");
  EXPECT_EQ(pass(), Started{"C:\\plugins\\a.exe"});
  EXPECT_EQ(pass(), Started{});
  EXPECT_EQ(sitesOf(10), Sites{"홈택스"});

  titles.titles[1] = "정부24 - Chrome";
  EXPECT_EQ(pass(), Started{"C:\\plugins\\b.exe"});
  EXPECT_EQ(sitesOf(10), (Sites{"홈택스", "정부24"}));
}

// A stored entry with an empty or blank name stands for no site: it is in
// no title, and wherever it stands it keeps no other site from being found.
TEST_F(DetectTest, AnEntryWithABlankNameIsNoSiteAndHidesNone) {
  catalogue({site("", "empty"), site(" ", "blank"), site("홈택스", "a")});
  browse(1, 10, "홈택스 - Chrome");
  EXPECT_EQ(pass(), Started{"C:\\plugins\\a.exe"});
  EXPECT_EQ(sitesOf(10), Sites{"홈택스"});
}

TEST_F(DetectTest, ATitleWithTheMarkerOfASwitchedOffBrowserIsNotExamined) {
  struct Case {
    bool zobrinConfig::*probe;
    std::string title;
    bool examined;
  };
  const Case cases[] = {
      {&zobrinConfig::ProbeIE, "홈택스 - Internet Explorer", false},
      {&zobrinConfig::ProbeChrome, "홈택스 - Chrome", false},
      {&zobrinConfig::ProbeFirefox, "홈택스 - Mozilla Firefox", false},
      {&zobrinConfig::ProbeOldEdge, "홈택스 - Microsoft\u200B Edge", false},
      {&zobrinConfig::ProbeWhale, "홈택스 - Whale", false},
      // The forms the browsers write today: Chrome in English, Firefox
      // with its em dash.
      {&zobrinConfig::ProbeChrome, "홈택스 - Google Chrome", false},
      {&zobrinConfig::ProbeFirefox, "홈택스 \u2014 Mozilla Firefox", false},
      // Other channels: Chrome Dev in Korean, Firefox's own-branded ones.
      {&zobrinConfig::ProbeChrome, "홈택스 - 개발자용 Chrome", false},
      {&zobrinConfig::ProbeChrome, "홈택스 - Google Chrome Canary", false},
      {&zobrinConfig::ProbeFirefox, "홈택스 \u2014 Firefox Developer Edition", false},
      {&zobrinConfig::ProbeFirefox, "홈택스 \u2014 Firefox Nightly", false},
      {&zobrinConfig::ProbeOldEdge, "홈택스 - Microsoft\u200B Edge Dev", false},
      {&zobrinConfig::ProbeChrome, "홈택스 - 개발자용 Whale", true},
      {&zobrinConfig::ProbeFirefox, "홈택스 \u2013 Mozilla Firefox", true},
      {&zobrinConfig::ProbeIE, "홈택스 - Google Chrome", true},
      {&zobrinConfig::ProbeChrome, "홈택스 \u2014 Mozilla Firefox", true},
      // Whichever browser shows it, and only with the marker's exact bytes.
      {&zobrinConfig::ProbeChrome, "홈택스 - Chrome - Whale", false},
      // Edge is told by the zero width space between its words: a title
      // without it is no Edge's.
      {&zobrinConfig::ProbeOldEdge, "홈택스 - Microsoft Edge", true},
      {&zobrinConfig::ProbeOldEdge, "홈택스 - Microsoft\u200BEdge", true},
      {&zobrinConfig::ProbeOldEdge, "홈택스 - Microsoft \u200BEdge", true},
      {&zobrinConfig::ProbeChrome, "홈택스 - Microsoft\u200B Edge", true},
      {&zobrinConfig::ProbeChrome, "홈택스 -Chrome", true},
      {&zobrinConfig::ProbeChrome, "홈택스", true},
      {&zobrinConfig::ProbeIE, "홈택스 - Chrome", true},
  };
  catalogue({site("홈택스", "a")});
  std::uint32_t process = 1;
  for (const Case& c : cases) {
    ctx.settings.ProbeIE = ctx.settings.ProbeChrome = ctx.settings.ProbeFirefox = ctx.settings.ProbeOldEdge =
        ctx.settings.ProbeWhale = true;
    ctx.settings.*c.probe = false;
    ctx.watched = WatchedBrowsers{};
    wmi.processes.clear();
    browse(process, process, c.title);
    EXPECT_EQ(pass().size(), c.examined ? 1u : 0u) << c.title;
    EXPECT_EQ(sitesOf(process).size(), c.examined ? 1u : 0u) << c.title;
    ++process;
  }
}

TEST_F(DetectTest, WithDetectWebOffNoTitleIsReadAndRecordedSitesStay) {
  catalogue({site("홈택스", "a"), site("정부24", "b")});
  ctx.watched.browsers = {{1, 10}};
  (void)recordSite(ctx.watched, 10, "홈택스", clock);
  windows.setProcess(10, {});
  titles.titles[1] = "정부24 - Chrome";
  ctx.settings.DetectWeb = false;
  EXPECT_EQ(pass(), Started{});
  EXPECT_TRUE(titles.reads.empty());
  EXPECT_EQ(sitesOf(10), Sites{"홈택스"});

  ctx.settings.DetectWeb = true;
  EXPECT_EQ(pass(), Started{"C:\\plugins\\b.exe"});
  EXPECT_EQ(sitesOf(10), (Sites{"홈택스", "정부24"}));
}

TEST_F(DetectTest, AMissingWindowGivesNoSite) {
  catalogue({site("홈택스", "a")});
  // Reported with a negative handle, so held as 0; and one whose window is gone.
  addNewBrowser(ctx, 10, 0);
  addNewBrowser(ctx, 20, 77);
  windows.setProcess(10, {});
  windows.setProcess(20, {});
  EXPECT_EQ(pass(), Started{});
  EXPECT_EQ(titles.reads, (std::vector<std::uint64_t>{0, 77}));
  EXPECT_EQ(ctx.watched.browsers.size(), 2u) << "kept while their processes live";

  // An empty list: the pass takes and leaves both locks and starts nothing.
  ctx.watched.browsers.clear();
  EXPECT_EQ(pass(), Started{});
  EXPECT_TRUE(ctx.catalogueLock.try_lock());
  ctx.catalogueLock.unlock();
  EXPECT_TRUE(ctx.browserLock.try_lock());
  ctx.browserLock.unlock();
  EXPECT_TRUE(wmi.queries().empty());
}

TEST_F(DetectTest, AVisitStartsThePlugInsAndTheBrowsersEndStopsThem) {
  catalogue({site("홈택스", "veraport"), site("정부24", "anysign")});
  browse(5, 50, "국세청 홈택스 - Chrome");
  EXPECT_EQ(pass(), Started{"C:\\plugins\\veraport.exe"});

  Win32_Process running;
  running.Name = "veraport.exe";
  wmi.processes = {running};
  delBrowser(ctx, 50);
  ASSERT_EQ(runner.calls().size(), 2u);
  EXPECT_EQ(runner.calls()[1].commandLine(),
            R"(C:\Windows\system32\cmd.exe /D /V:OFF /C )"
            R"(C:\Windows\system32\taskkill.exe /IM veraport.exe /F /FI "SESSION eq 1")");
  EXPECT_TRUE(ctx.watched.browsers.empty());

  // A delete that arrived before its add leaves an entry whose window is
  // gone; the pass drops it once its process has ended.
  delBrowser(ctx, 60);
  addNewBrowser(ctx, 60, 6);
  EXPECT_EQ(pass(), Started{});
  EXPECT_TRUE(ctx.watched.browsers.empty());
}

struct LoopEnd {};

TEST_F(DetectTest, TheLoopWaitsThreeSecondsThenPassesAfterEveryWait) {
  catalogue({site("홈택스", "a")});
  browse(1, 10, "홈택스 - Chrome");
  std::vector<std::chrono::milliseconds> pauses;
  std::vector<std::size_t> readsAtPause;
  const Pause pause = [&](std::chrono::milliseconds d) {
    pauses.push_back(d);
    readsAtPause.push_back(titles.reads.size());
    // The user switches the detection off after the second pass.
    if (pauses.size() == 3) ctx.settings.DetectWeb = false;
    if (pauses.size() == 5) throw LoopEnd{};
  };
  watch.firstWait = pause;
  watch.betweenPasses = pause;
  FakeWindowEvents events;
  EXPECT_THROW(detectSiteProc(ctx, watch, events), LoopEnd);
  EXPECT_EQ(pauses, (std::vector<std::chrono::milliseconds>{3s, 1s, 1s, 1s, 1s}));
  EXPECT_EQ(readsAtPause, (std::vector<std::size_t>{0, 1, 2, 2, 2}));
  EXPECT_EQ(runner.calls().size(), 1u) << "started in the first pass only";
}

TEST(BrowserExecutables, TheFiveByTheirFileNameWithoutRegardToCase) {
  const std::pair<std::string, bool> cases[] = {
      {"C:\\Program Files\\Google\\Chrome\\Application\\chrome.exe", true},
      {"C:\\Program Files (x86)\\Microsoft\\Edge\\Application\\MSEDGE.EXE", true},
      {"C:\\Program Files\\Mozilla Firefox\\firefox.exe", true},
      {"C:\\Program Files\\Internet Explorer\\iexplore.exe", true},
      {"C:\\Program Files\\Naver\\Naver Whale\\Application\\Whale.exe", true},
      {"msedge.exe", true},
      {"Z:/tmp/browsers/chrome.exe", true},
      {"C:\\Windows\\notepad.exe", false},
      {"C:\\x\\xchrome.exe", false},
      {"C:\\x\\chrome.exe.bak", false},
      {"C:\\chrome.exe\\helper.exe", false},
      {"", false},
  };
  for (const auto& [path, browser] : cases) EXPECT_EQ(isBrowserExecutable(path), browser) << path;
}

TEST(BrowserWindowScan, BrowsersWindowsWithEachProcessLookedAtOnceUntilItsIdIsReused) {
  FakeWindowList windows;
  windows.setProcess(10, {100, "C:\\Edge\\msedge.exe"});
  windows.setProcess(20, {200, "C:\\Windows\\notepad.exe"});
  windows.setProcess(30, {300, "C:\\Chrome\\CHROME.EXE"});
  // 40's window is listed, but the process has ended by the time it is asked.
  windows.setWindows({{1, 10}, {2, 20}, {3, 10}, {4, 30}, {5, 40}});
  BrowserWindowScan scan(windows);

  EXPECT_EQ(scan.scan(), (std::vector<BrowserWindow>{{1, 10, 100}, {3, 10, 100}, {4, 30, 300}}));
  EXPECT_EQ(windows.imageLooks(), 3) << "one look for each living process";
  EXPECT_EQ(windows.startLooks(), 4);

  // The same windows: nothing is asked of their processes. A new window of
  // a process that keeps one of its old ones costs nothing either.
  windows.addWindow({6, 30});
  EXPECT_EQ(scan.scan().size(), 4u);
  EXPECT_EQ(windows.imageLooks(), 3);
  EXPECT_EQ(windows.startLooks(), 5) << "only 40 is asked again";

  // 10 and 20 end, with their windows; their ids go to a program that is
  // no browser and to a browser, whose windows are new.
  windows.endProcess(10);
  windows.endProcess(20);
  windows.setProcess(10, {101, "C:\\Tools\\tool.exe"});
  windows.setProcess(20, {201, "C:\\Whale\\whale.exe"});
  windows.setWindows({{7, 10}, {8, 20}, {4, 30}, {6, 30}});
  EXPECT_EQ(scan.scan(), (std::vector<BrowserWindow>{{8, 20, 201}, {4, 30, 300}, {6, 30, 300}}));
  EXPECT_EQ(windows.imageLooks(), 5);

  // A process whose windows are all new is asked for its start time, and
  // one of the same start keeps what was known of it.
  windows.setWindows({{9, 30}});
  EXPECT_EQ(scan.scan(), (std::vector<BrowserWindow>{{9, 30, 300}}));
  EXPECT_EQ(windows.imageLooks(), 5);
}

TEST(BrowserWindowScan, AWindowChangeConcernsTheBrowsersUnlessItsProcessIsKnownToBeAnotherProgram) {
  FakeWindowList windows;
  windows.setProcess(10, {1, "msedge.exe"});
  windows.setProcess(20, {1, "notepad.exe"});
  windows.setWindows({{1, 10}, {2, 20}});
  BrowserWindowScan scan(windows);
  (void)scan.scan();
  struct Case {
    WindowEvent event;
    bool concerns;
  };
  const Case cases[] = {
      {{WindowChange::renamed, 1, 10}, true},   {{WindowChange::shown, 9, 10}, true},  // a new window of a browser
      {{WindowChange::renamed, 2, 20}, false},                                         // the editor's title
      {{WindowChange::shown, 8, 20}, false},    {{WindowChange::shown, 7, 30}, true},  // a process not seen yet
      {{WindowChange::destroyed, 1, 0}, true},  {{WindowChange::destroyed, 2, 0}, false},
      {{WindowChange::destroyed, 6, 0}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(scan.concernsBrowsers(c.event), c.concerns)
        << static_cast<int>(c.event.change) << " " << c.event.handle << " " << c.event.processId;
  }
}

TEST_F(DetectTest, ABrowserFoundByItsWindowsIsWatchedInEveryWindow) {
  catalogue({site("홈택스", "veraport"), site("정부24", "anysign"), site("국민은행", "nxkey")});
  // A browser that was running before the program, with two windows; one
  // editor whose title names a site too.
  show(501, 50, "새 탭 - Microsoft Edge");
  show(502, 50, "국세청 홈택스 - Microsoft Edge");
  show(601, 60, "홈택스 메모.txt - 메모장", "notepad.exe");
  EXPECT_EQ(pass(), Started{"C:\\plugins\\veraport.exe"});
  EXPECT_EQ(browserIds(), std::vector<std::uint32_t>{50});
  EXPECT_EQ(ctx.watched.browsers[0].WndHandle, 0u);
  EXPECT_EQ(sitesOf(50), Sites{"홈택스"});

  // A third window of the same process on another site; the first window
  // turning to the recorded site starts nothing again.
  show(503, 50, "정부24 - Microsoft Edge");
  titles.titles[501] = "홈택스 - Microsoft Edge";
  EXPECT_EQ(pass(), Started{"C:\\plugins\\anysign.exe"});
  EXPECT_EQ(sitesOf(50), (Sites{"홈택스", "정부24"}));

  // A browser that the event library reported is the same entry as its
  // windows: a site in a window it did not report counts for it.
  browse(701, 70, "새 탭 - Chrome");
  show(702, 70, "KB국민은행 - Chrome", "chrome.exe");
  EXPECT_EQ(pass(), Started{"C:\\plugins\\nxkey.exe"});
  EXPECT_EQ(browserIds(), (std::vector<std::uint32_t>{50, 70}));
  EXPECT_EQ(sitesOf(70), Sites{"국민은행"});
  EXPECT_EQ(ctx.watched.browsers[1].WndHandle, 701u);
}

TEST_F(DetectTest, ABrowserWhoseWindowsAreAllGoneForFiveSecondsCountsAsClosed) {
  catalogue({site("홈택스", "veraport"), site("정부24", "anysign")});
  show(1, 10, "홈택스 - Chrome", "chrome.exe");
  show(2, 10, "새 탭 - Chrome", "chrome.exe");
  EXPECT_EQ(pass(), Started{"C:\\plugins\\veraport.exe"});

  // One window closes, the other is minimised: still present.
  windows.removeWindow(1);
  later(10s);
  (void)pass();
  EXPECT_EQ(running(), (Sites{"veraport.exe"}));

  // The last one closes; the process lives on in the background.
  windows.removeWindow(2);
  later(4s);
  (void)pass();
  EXPECT_EQ(running(), (Sites{"veraport.exe"})) << "a window may be made anew";
  later(999ms);
  (void)pass();
  EXPECT_EQ(running(), (Sites{"veraport.exe"}));
  later(1ms);
  (void)pass();
  EXPECT_EQ(running(), Sites{});
  EXPECT_EQ(notices("실시간 감지 - 사이트 종료"), 1);
  EXPECT_EQ(browserIds(), std::vector<std::uint32_t>{10}) << "kept while the process lives";
  EXPECT_EQ(sitesOf(10), Sites{});

  // A new window of the process on the site records it again.
  show(3, 10, "홈택스 - Chrome", "chrome.exe");
  later(1s);
  EXPECT_EQ(pass(), Started{"C:\\plugins\\veraport.exe"});

  // Then the window and the process go, and the event library reports its
  // end after the grace time: stopped once only.
  windows.endProcess(10);
  later(5s);
  (void)pass();
  EXPECT_EQ(notices("실시간 감지 - 사이트 종료"), 2);
  const std::size_t calls = runner.calls().size();
  delBrowser(ctx, 10);
  EXPECT_EQ(runner.calls().size(), calls);
  EXPECT_EQ(notices("실시간 감지 - 사이트 종료"), 2);
  EXPECT_TRUE(ctx.watched.browsers.empty());
}

TEST_F(DetectTest, AWindowPassedOverOrAPassWithDetectWebOffClosesNothing) {
  catalogue({site("홈택스", "veraport")});
  show(1, 10, "홈택스 - Chrome", "chrome.exe");
  EXPECT_EQ(pass(), Started{"C:\\plugins\\veraport.exe"});

  // The user switches Chrome's probe off: its window is passed over, yet it
  // is there.
  ctx.settings.ProbeChrome = false;
  later(30s);
  (void)pass();
  EXPECT_EQ(running(), (Sites{"veraport.exe"}));

  // With the detection off nothing is judged, even with the window gone.
  ctx.settings.DetectWeb = false;
  windows.removeWindow(1);
  later(30s);
  (void)pass();
  EXPECT_EQ(running(), (Sites{"veraport.exe"}));
  EXPECT_EQ(sitesOf(10), Sites{"홈택스"});
  ctx.settings.DetectWeb = true;
  (void)pass();
  EXPECT_EQ(running(), Sites{});
}

TEST_F(DetectTest, ASiteStillShownInAnotherBrowserKeepsItsPlugIns) {
  catalogue({site("홈택스", "veraport"), site("정부24", "anysign")});
  // Two browsers on one site; the first shows a second site as well.
  browse(1, 10, "홈택스 - Chrome");
  show(2, 20, "홈택스 - Microsoft Edge");
  (void)pass();
  titles.titles[1] = "정부24 - Chrome";
  (void)pass();
  EXPECT_EQ(running(), (Sites{"anysign.exe", "veraport.exe"}));

  // The first ends: only the site no other browser shows stops.
  delBrowser(ctx, 10);
  EXPECT_EQ(running(), (Sites{"veraport.exe"}));
  EXPECT_EQ(notices("실시간 감지 - 사이트 종료"), 1);

  // A third browser on the same site, whose windows all close: the second
  // still shows it, so nothing stops and the user is not told.
  show(3, 30, "홈택스 - Whale", "whale.exe");
  (void)pass();
  windows.removeWindow(3);
  later(5s);
  (void)pass();
  EXPECT_EQ(sitesOf(30), Sites{});
  EXPECT_EQ(running(), (Sites{"veraport.exe"}));
  EXPECT_EQ(notices("실시간 감지 - 사이트 종료"), 1);

  // The last one closes too: now it stops.
  windows.removeWindow(2);
  later(5s);
  (void)pass();
  EXPECT_EQ(running(), Sites{});
  EXPECT_EQ(notices("실시간 감지 - 사이트 종료"), 2);

  // The activity tells each step with its cause, the browser named where
  // its windows showed it.
  std::vector<std::string> steps;
  for (const ActivityEvent& e : ctx.activity.newestFirst()) steps.insert(steps.begin(), activityText(e));
  EXPECT_EQ(steps, (std::vector<std::string>{
                       "브라우저에서 사이트 감지 (msedge.exe): 홈택스 (명령 1개)",
                       "브라우저에서 사이트 감지: 정부24 (명령 1개)",
                       "정지 보류 (다른 브라우저가 사이트 표시 중): 홈택스",
                       "브라우저 종료: 정부24 (명령 1개)",
                       "브라우저에서 사이트 감지 (whale.exe): 홈택스",
                       "정지 보류 (다른 브라우저가 사이트 표시 중): 홈택스",
                       "브라우저 창 모두 닫힘 (msedge.exe): 홈택스 (명령 1개)",
                   }));
}

TEST_F(DetectTest, ABrowserWhoseProcessEndedOrWhoseIdWasReusedIsDropped) {
  catalogue({site("홈택스", "veraport")});
  browse(2, 20, "새 탭 - Chrome");
  show(1, 10, "홈택스 - Chrome", "chrome.exe", 100);
  EXPECT_EQ(pass(), Started{"C:\\plugins\\veraport.exe"});
  EXPECT_EQ(browserIds(), (std::vector<std::uint32_t>{20, 10}));

  // The reported browser ends without a report (none arrive under Wine).
  windows.endProcess(20);
  (void)pass();
  EXPECT_EQ(browserIds(), std::vector<std::uint32_t>{10});

  // 10 ends and, before five seconds are up, its id names a new browser
  // process with a window of its own: the old one's sites are released as
  // it is dropped, and the new one starts with none.
  windows.endProcess(10);
  show(3, 10, "새 탭 - Chrome", "chrome.exe", 101);
  later(1s);
  (void)pass();
  EXPECT_EQ(running(), Sites{});
  EXPECT_EQ(notices("실시간 감지 - 사이트 종료"), 1);
  ASSERT_EQ(browserIds(), std::vector<std::uint32_t>{10});
  EXPECT_EQ(ctx.watched.browsers[0].StartTime, 101u);
  EXPECT_EQ(sitesOf(10), Sites{});

  // And an id that goes to a program that is no browser is no browser.
  windows.endProcess(10);
  show(4, 10, "홈택스 - 메모장", "notepad.exe", 102);
  EXPECT_EQ(pass(), Started{});
  EXPECT_TRUE(ctx.watched.browsers.empty());
}

TEST(PassTrigger, AWakeEndsTheWaitAndABurstMakesOneWake) {
  PassTrigger trigger(5ms);
  EXPECT_FALSE(trigger.waitFor(10ms));

  trigger.wake();
  trigger.wake();
  EXPECT_TRUE(trigger.waitFor(1h)) << "a wake from before the wait counts";
  EXPECT_FALSE(trigger.waitFor(10ms)) << "the burst was one wake";

  std::thread waker([&] {
    std::this_thread::sleep_for(20ms);
    trigger.wake();
  });
  const auto started = std::chrono::steady_clock::now();
  EXPECT_TRUE(trigger.waitFor(1h));
  EXPECT_LT(std::chrono::steady_clock::now() - started, 10min);
  waker.join();
}

TEST_F(DetectTest, AChangeOfABrowsersWindowWakesTheTask) {
  catalogue({site("홈택스", "veraport")});
  show(1, 10, "새 탭 - Chrome", "chrome.exe");
  show(2, 20, "메모장", "notepad.exe");
  FakeWindowEvents events;
  events.startError = Error::of("no window events");
  int passes = 0;
  std::vector<bool> woken;
  watch.firstWait = [](std::chrono::milliseconds) {};
  watch.betweenPasses = [&](std::chrono::milliseconds) {
    ++passes;
    if (passes == 1) {
      // The browser's title changes, and the editor's.
      titles.titles[1] = "홈택스 - Chrome";
      events.fire({WindowChange::renamed, 2, 20});
      woken.push_back(watch.trigger.waitFor(0ms));
      events.fire({WindowChange::renamed, 1, 10});
      woken.push_back(watch.trigger.waitFor(0ms));
    }
    if (passes == 2) throw LoopEnd{};
  };
  EXPECT_THROW(detectSiteProc(ctx, watch, events), LoopEnd) << "a source that fails leaves the passes";
  EXPECT_EQ(woken, (std::vector<bool>{false, true}));
  EXPECT_EQ(startedSinceLastLook(), Started{"C:\\plugins\\veraport.exe"});
}

}  // namespace

namespace {

// The commands of the newest activity event whose cause begins so.
std::vector<ActivityCommand> commandsOfLatest(AppContext& ctx, const std::string& cause) {
  for (const ActivityEvent& e : ctx.activity.newestFirst()) {
    if (e.Cause.rfind(cause, 0) == 0) return e.Commands;
  }
  ADD_FAILURE() << "no event " << cause;
  return {};
}

}  // namespace

// Two sites share a plug-in. Whichever way one of them is let go (its
// browser closes, or no window has shown it for the release time), the
// plug-in that the other still needs keeps running, and is noted as in use.
TEST_F(DetectTest, ALetGoSiteStopsOnlyWhatNoSiteStillShownNeeds) {
  const std::pair<const char*, std::function<void()>> letGo[] = {
      {"the browser closes", [this] { delBrowser(ctx, 100); }},
      {"no window shows it for ten minutes",
       [this] {
         titles.titles[1] = "새 탭 - Chrome";
         later(10min);
         (void)pass();
       }},
  };
  for (const auto& [how, release] : letGo) {
    SCOPED_TRACE(how);
    ctx.watched = WatchedBrowsers{};
    wmi.processes.clear();
    catalogue({siteWith("KB국민은행", {"kbguard", "shared"}), siteWith("홈택스", {"hometax", "shared"})});
    browse(1, 100, "KB국민은행 - Chrome");
    browse(2, 200, "국세청 홈택스 - Microsoft\u200B Edge");
    EXPECT_EQ(pass().size(), 3u);
    EXPECT_EQ(running(), (std::vector<std::string>{"hometax.exe", "kbguard.exe", "shared.exe"}));

    release();
    EXPECT_EQ(running(), (std::vector<std::string>{"hometax.exe", "shared.exe"}));
    EXPECT_EQ(commandsOfLatest(ctx, how[0] == 't' ? cause::browserClosed : "사이트가 10분"),
              (std::vector<ActivityCommand>{
                  {R"(C:\Windows\system32\taskkill.exe /IM shared.exe /F /FI "SESSION eq 1")", kOutcomeInUse},
                  {R"(C:\Windows\system32\cmd.exe /D /V:OFF /C C:\Windows\system32\taskkill.exe /IM kbguard.exe /F )"
                   R"(/FI "SESSION eq 1")",
                   CommandOutcome::exited(0)}}));
    // The other browser keeps its site, and nothing has to start again.
    EXPECT_EQ(pass(), Started{});
    EXPECT_EQ(sitesOf(200), Sites{"홈택스"});
    EXPECT_EQ(running(), (std::vector<std::string>{"hometax.exe", "shared.exe"}));
  }
}

TEST_F(DetectTest, ASiteThatNoWindowShowsForTheReleaseTimeIsLetGoAndComesBackAsANewVisit) {
  catalogue({site("홈택스", "veraport"), site("정부24", "anysign")});
  browse(1, 100, "국세청 홈택스 - Chrome");
  EXPECT_EQ(pass(), Started{"C:\\plugins\\veraport.exe"});

  // Another page in the same window: the site is out of sight.
  titles.titles[1] = "뉴스 - Chrome";
  later(9min + 59s);
  EXPECT_EQ(pass(), Started{});
  EXPECT_EQ(running(), std::vector<std::string>{"veraport.exe"}) << "at 9:59 it still runs";
  EXPECT_EQ(notices("실시간 감지 - 사이트 해제"), 0);

  later(1s);
  EXPECT_EQ(pass(), Started{});
  EXPECT_EQ(running(), std::vector<std::string>{}) << "at 10:00 it stops";
  EXPECT_EQ(sitesOf(100), Sites{});
  EXPECT_EQ(notices("실시간 감지 - 사이트 해제"), 1);
  EXPECT_EQ(notifier.toasts.back().title, "플러그인 정지");
  EXPECT_EQ(notifier.toasts.back().message.substr(0, notifier.toasts.back().message.find('\n')), "홈택스");
  EXPECT_EQ(ctx.activity.newestFirst().front().Cause, "사이트가 10분 동안 보이지 않음");
  EXPECT_EQ(ctx.activity.newestFirst().front().Sites, Sites{"홈택스"});

  // Back to the site: recorded, started and told again.
  titles.titles[1] = "홈택스 - Chrome";
  later(1s);
  EXPECT_EQ(pass(), Started{"C:\\plugins\\veraport.exe"});
  EXPECT_EQ(sitesOf(100), Sites{"홈택스"});
  EXPECT_EQ(notices("실시간 감지 - 사이트 감지"), 2);
}

// Over two browsers, two sites and a fake clock: a site counts as seen in
// any watched window, of its browser or another; the time is the settings'.
TEST_F(DetectTest, TheReleaseRuleTimesEachSiteOverEveryWatchedWindow) {
  struct Step {
    std::chrono::minutes after;
    const char* chrome;  // the titles then
    const char* edge;
    std::vector<std::string> running;
  };
  const struct {
    const char* name;
    std::uint32_t minutes;
    std::vector<Step> steps;
  } cases[] = {
      {"a second window keeps the site",
       10,
       {{0min, "홈택스 - Chrome", "정부24 - Whale", {"anysign.exe", "veraport.exe"}},
        {1min, "뉴스 - Chrome", "홈택스 - Whale", {"anysign.exe", "veraport.exe"}},
        {10min, "뉴스 - Chrome", "홈택스 - Whale", {"veraport.exe"}},
        {30min, "뉴스 - Chrome", "홈택스 - Whale", {"veraport.exe"}}}},
      {"each site on its own time",
       5,
       {{0min, "홈택스 - Chrome", "뉴스 - Whale", {"veraport.exe"}},
        {3min, "정부24 - Chrome", "뉴스 - Whale", {"anysign.exe", "veraport.exe"}},
        {2min, "정부24 - Chrome", "뉴스 - Whale", {"anysign.exe"}},
        {4min, "뉴스 - Chrome", "뉴스 - Whale", {"anysign.exe"}},
        {1min, "뉴스 - Chrome", "뉴스 - Whale", {}}}},
      {"0 lets go only when the browser closes",
       0,
       {{0min, "홈택스 - Chrome", "정부24 - Whale", {"anysign.exe", "veraport.exe"}},
        {600min, "뉴스 - Chrome", "뉴스 - Whale", {"anysign.exe", "veraport.exe"}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ctx.watched = WatchedBrowsers{};
    wmi.processes.clear();
    ctx.settings.ReleaseAfterMinutes.value = c.minutes;
    catalogue({site("홈택스", "veraport"), site("정부24", "anysign")});
    browse(1, 100, "");
    browse(2, 200, "");
    for (const Step& step : c.steps) {
      later(step.after);
      titles.titles[1] = step.chrome;
      titles.titles[2] = step.edge;
      (void)pass();
      EXPECT_EQ(running(), step.running) << step.chrome << " / " << step.edge;
    }
  }
}

TEST_F(DetectTest, WithDetectWebOffNothingIsLetGoByAbsence) {
  catalogue({site("홈택스", "veraport")});
  browse(1, 100, "홈택스 - Chrome");
  (void)pass();
  titles.titles[1] = "뉴스 - Chrome";
  ctx.settings.DetectWeb = false;
  later(60min);
  (void)pass();
  EXPECT_EQ(running(), std::vector<std::string>{"veraport.exe"});
  EXPECT_EQ(sitesOf(100), Sites{"홈택스"});
}

// The page's stop of a site still shown is the person's: the site is not
// started again while it stays in sight, but once it has left every window
// and comes back, that is a new visit. A start from the page lifts it.
TEST_F(DetectTest, AStopFromThePageHoldsUntilTheSiteLeavesAndComesBack) {
  catalogue({site("홈택스", "veraport")});
  browse(1, 100, "홈택스 - Chrome");
  EXPECT_EQ(pass().size(), 1u);
  {
    std::lock_guard<std::mutex> lock(ctx.catalogueLock);
    processSvcStop(ctx, catalogueEntries(ctx.catalogue), activityEvent(cause::allStop));
    noteSitesFromPage(ctx, {"홈택스"}, true);
  }
  EXPECT_EQ(running(), std::vector<std::string>{});

  // Still shown, also after a retitle within the site and in a new window.
  titles.titles[1] = "홈택스 - 조회 - Chrome";
  later(1s);
  EXPECT_EQ(pass(), Started{});
  show(3, 300, "홈택스 - Whale", "whale.exe");
  later(1s);
  EXPECT_EQ(pass(), Started{});
  EXPECT_EQ(sitesOf(300), Sites{"홈택스"});

  // Out of every window for a moment: nothing yet.
  titles.titles[1] = "뉴스 - Chrome";
  titles.titles[3] = "뉴스 - Whale";
  later(2s);
  EXPECT_EQ(pass(), Started{});
  later(2s);
  EXPECT_EQ(pass(), Started{});
  // Gone for the grace time: forgotten without a stop, then a new visit.
  later(3s);
  EXPECT_EQ(pass(), Started{});
  EXPECT_EQ(sitesOf(100), Sites{});
  titles.titles[1] = "홈택스 - Chrome";
  later(1s);
  EXPECT_EQ(pass(), Started{"C:\\plugins\\veraport.exe"});

  // A start from the page lifts the hold: the site is let go by absence as
  // any other.
  {
    std::lock_guard<std::mutex> lock(ctx.catalogueLock);
    noteSitesFromPage(ctx, {"홈택스"}, true);
    noteSitesFromPage(ctx, {"홈택스"}, false);
  }
  EXPECT_FALSE(watchedSites(ctx.watched).at("홈택스").stoppedFromPage);
}

// A browser in full screen takes its window's caption off: the window stays
// the browser's and its title is still read, so nothing stops. A window
// that never had a caption is not taken for a browser's.
TEST_F(DetectTest, AWindowInFullScreenKeepsItsBrowserAndItsSites) {
  catalogue({site("홈택스", "veraport")});
  show(7, 70, "홈택스 - Chrome", "chrome.exe");
  EXPECT_EQ(pass().size(), 1u);
  windows.setCaptioned(7, false);
  for (int second = 0; second < 10; ++second) {
    later(1s);
    EXPECT_EQ(pass(), Started{});
  }
  EXPECT_EQ(sitesOf(70), Sites{"홈택스"});
  EXPECT_EQ(running(), std::vector<std::string>{"veraport.exe"});
  EXPECT_EQ(titles.reads.back(), 7u);
  windows.setCaptioned(7, true);
  later(1s);
  EXPECT_EQ(pass(), Started{});

  // A popup of another browser process that never had a caption.
  show(8, 80, "정부24 - Chrome", "chrome.exe");
  windows.setCaptioned(8, false);
  later(1s);
  (void)pass();
  EXPECT_EQ(browserIds(), std::vector<std::uint32_t>{70});
}

// A browser started in full screen or kiosk mode never had a caption: its
// window counts once it covers its monitor, on any monitor, and a
// captionless window that covers less, or a program that is no browser,
// does not.
TEST_F(DetectTest, ABrowserStartedInFullScreenIsWatchedByAWindowCoveringItsMonitor) {
  catalogue({site("홈택스", "veraport"), site("정부24", "anysign"), site("우리은행", "wooriapp")});
  const ScreenRect first{0, 0, 1920, 1080}, second{1920, -200, 3200, 824};
  const auto bare = [&](std::uint64_t handle, std::uint32_t process, const std::string& exe, ScreenRect rect,
                        ScreenRect monitor, const std::string& title) {
    windows.setProcess(process, {1, "C:\\Program Files\\Browser\\" + exe});
    windows.addWindow({handle, process, false, rect, monitor});
    titles.titles[handle] = title;
  };
  bare(1, 10, "chrome.exe", first, first, "국세청 홈택스");                       // kiosk: no mark at all
  bare(2, 20, "firefox.exe", {1910, -210, 3210, 834}, second, "정부24 — Mozilla Firefox");  // a little past its edges
  bare(3, 30, "msedge.exe", {0, 0, 1920, 1040}, first, "우리은행 - Microsoft\u200B Edge");  // short of the bottom
  bare(4, 40, "player.exe", first, first, "홈택스 안내 영상");                      // no browser
  bare(5, 50, "whale.exe", {}, {}, "우리은행 - Whale");                             // no monitor holds it
  EXPECT_EQ(pass(), (Started{"C:\\plugins\\veraport.exe", "C:\\plugins\\anysign.exe"}));
  EXPECT_EQ(browserIds(), (std::vector<std::uint32_t>{10, 20}));
  EXPECT_EQ(sitesOf(10), Sites{"홈택스"});
  EXPECT_EQ(sitesOf(20), Sites{"정부24"});
}

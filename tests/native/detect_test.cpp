// The site detection against fake window titles, a catalogue set by the
// test and a runner that records every program started.
#include "watch/detect.h"

#include <gtest/gtest.h>

#include <chrono>

#include "control/process_ctrl.h"
#include "tests/native/fake_app.h"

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
  }

  void catalogue(std::vector<oneTarget> entries) { ctx.catalogue.Targets = std::move(entries); }
  void browse(std::uint64_t window, std::uint32_t process, std::string title) {
    addNewBrowser(ctx, process, static_cast<std::uint32_t>(window));
    titles.titles[window] = std::move(title);
  }
  // The programs started since the last call.
  std::vector<std::string> pass() {
    detectSitePass(ctx, titles);
    std::vector<std::string> started;
    const std::vector<RunnerCall> calls = runner.calls();
    for (std::size_t i = seenCalls; i < calls.size(); ++i) {
      if (calls[i].kind == "start") started.push_back(calls[i].program);
    }
    seenCalls = calls.size();
    return started;
  }
  std::vector<std::string> sitesOf(std::uint32_t process) {
    for (const browserProcess& b : ctx.browsers) {
      if (b.ProcessID == process) return b.DetectSites;
    }
    ADD_FAILURE() << "no browser " << process;
    return {};
  }

  FakeWindowTitles titles;
  std::size_t seenCalls = 0;
};

using Started = std::vector<std::string>;
using Sites = std::vector<std::string>;

TEST(FindMatchSite, FirstEntryInCatalogueOrderWhoseNameIsPartOfTheTitle) {
  struct Case {
    std::vector<std::string> names;
    std::string title;
    std::string name;
    int position;
  };
  const Case cases[] = {
      {{"홈택스", "정부24"}, "국세청 홈택스 - Chrome", "홈택스", 0},
      {{"홈택스", "정부24"}, "정부24 - Whale", "정부24", 1},
      // Two sites in one title: the earlier entry wins.
      {{"홈택스", "정부24"}, "정부24 홈택스 - Chrome", "홈택스", 0},
      // A name inside a longer name matches; order decides which is found.
      {{"기업은행", "IBK기업은행"}, "IBK기업은행 - Chrome", "기업은행", 0},
      {{"IBK기업은행", "기업은행"}, "IBK기업은행 - Chrome", "IBK기업은행", 0},
      {{"IBK기업은행", "기업은행"}, "기업은행 - Chrome", "기업은행", 1},
      // Bytes, not letters: case and a leading blank count.
      {{"Hometax"}, "HOMETAX - Chrome", "", -1},
      {{" IBK기업은행"}, "IBK기업은행 - Chrome", "", -1},
      {{" IBK기업은행"}, "개인 IBK기업은행 - Chrome", " IBK기업은행", 0},
      {{"", "홈택스"}, "홈택스", "", 0},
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

TEST(BrowserMarkers, ExactBytesOfTheFiveMarkers) {
  EXPECT_EQ(kBrowserMarkers[3].text.size(), 19u);
  EXPECT_EQ(kBrowserMarkers[3].text, std::string_view("- Microsoft\u200B Edge"));
  EXPECT_EQ(kBrowserMarkers[0].text, "- Internet Explorer");
  EXPECT_EQ(kBrowserMarkers[1].text, "- Chrome");
  EXPECT_EQ(kBrowserMarkers[2].text, "- Mozilla Firefox");
  EXPECT_EQ(kBrowserMarkers[4].text, "- Whale");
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
            "웹브라우저를 감지하였습니다. 관련된 플러그인을 시작합니다. 잠시만기다리세요...");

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

TEST_F(DetectTest, AnEmptySiteNameFirstMeansNoSiteForEveryTitle) {
  catalogue({site("", "empty"), site("홈택스", "a")});
  browse(1, 10, "홈택스 - Chrome");
  EXPECT_EQ(pass(), Started{});
  EXPECT_EQ(sitesOf(10), Sites{});
  EXPECT_TRUE(notifier.toasts.empty());

  // Later in the catalogue it matters only where nothing before it matched.
  catalogue({site("홈택스", "a"), site("", "empty")});
  EXPECT_EQ(pass(), Started{"C:\\plugins\\a.exe"});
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
      // Whichever browser shows it, and only with the marker's exact bytes.
      {&zobrinConfig::ProbeChrome, "홈택스 - Chrome - Whale", false},
      {&zobrinConfig::ProbeOldEdge, "홈택스 - Microsoft Edge", true},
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
    ctx.browsers.clear();
    browse(process, process, c.title);
    EXPECT_EQ(pass().size(), c.examined ? 1u : 0u) << c.title;
    EXPECT_EQ(sitesOf(process).size(), c.examined ? 1u : 0u) << c.title;
    ++process;
  }
}

TEST_F(DetectTest, WithDetectWebOffNoTitleIsReadAndRecordedSitesStay) {
  catalogue({site("홈택스", "a"), site("정부24", "b")});
  ctx.browsers = {{1, 10, {"홈택스"}}};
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
  EXPECT_EQ(pass(), Started{});
  EXPECT_EQ(titles.reads, (std::vector<std::uint64_t>{0, 77}));
  EXPECT_EQ(ctx.browsers.size(), 2u) << "kept until their end is reported";

  // An empty list: the pass takes and leaves both locks and starts nothing.
  ctx.browsers.clear();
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
  EXPECT_EQ(runner.calls()[1].commandLine(), "cmd.exe /V:OFF /C taskkill /IM veraport.exe /F");
  EXPECT_TRUE(ctx.browsers.empty());

  // A delete that arrived before its add leaves an entry whose window is gone.
  delBrowser(ctx, 60);
  addNewBrowser(ctx, 60, 6);
  EXPECT_EQ(pass(), Started{});
  EXPECT_EQ(sitesOf(60), Sites{});
}

struct LoopEnd {};

TEST_F(DetectTest, TheLoopWaitsThreeSecondsThenPassesOnceASecond) {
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
  EXPECT_THROW(detectSiteProc(ctx, titles, pause), LoopEnd);
  EXPECT_EQ(pauses, (std::vector<std::chrono::milliseconds>{3s, 1s, 1s, 1s, 1s}));
  EXPECT_EQ(readsAtPause, (std::vector<std::size_t>{0, 1, 2, 2, 2}));
  EXPECT_EQ(runner.calls().size(), 1u) << "started in the first pass only";
}

}  // namespace

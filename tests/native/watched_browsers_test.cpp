// The watched browsers' record of the sites they showed, and the rules that
// let those sites go, called step by step on a context over fakes.
#include "watch/watched_browsers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>

#include "tests/native/fake_app.h"
#include "tests/native/site_entries.h"

namespace {

using namespace std::chrono_literals;
using Sites = std::vector<std::string>;

class WatchedBrowsersTest : public ::testing::Test, protected FakeApp {
 protected:
  WatchedBrowsersTest() {
    ctx.settings.UseWinNoti = true;
    ctx.steadyNow = [this] { return clock; };
  }

  // Catalogued sites whose programs all run now.
  void running(std::vector<oneTarget> entries) {
    for (const oneTarget& entry : entries) {
      for (const Win32_Process& p : *entry.Process) wmi.processes.push_back(p);
    }
    ctx.catalogue.Targets = std::move(entries);
  }
  browserProcess& browser(std::uint32_t processId) {
    const auto found = std::find_if(ctx.watched.browsers.begin(), ctx.watched.browsers.end(),
                                    [&](const browserProcess& b) { return b.ProcessID == processId; });
    EXPECT_NE(found, ctx.watched.browsers.end()) << processId;
    return *found;
  }
  // The programs that taskkill was asked to end, in order.
  std::vector<std::string> ended() {
    std::vector<std::string> names;
    for (const RunnerCall& call : runner.calls()) {
      const std::string line = call.commandLine();
      const std::size_t at = line.find("taskkill.exe /IM ");
      if (at != std::string::npos) names.push_back(line.substr(at + 17, line.find(' ', at + 17) - at - 17));
    }
    return names;
  }
  // Each event since the last call as cause and sites, oldest first.
  std::vector<std::string> events() {
    std::vector<std::string> out;
    const std::vector<ActivityEvent> all = ctx.activity.newestFirst();
    for (std::size_t i = 0; i + seenEvents < all.size(); ++i) {
      std::string text = all[i].Cause + ":";
      for (const std::string& site : all[i].Sites) text += " " + site;
      out.insert(out.begin(), text);
    }
    seenEvents = all.size();
    return out;
  }
  std::vector<std::string> toasts() {
    std::vector<std::string> out;
    for (const Notification& n : notifier.toasts) out.push_back(n.title + " / " + n.message);
    return out;
  }

  std::chrono::steady_clock::time_point clock{std::chrono::hours(1)};
  std::size_t seenEvents = 0;
};

// Two browsers show the same two sites in opposite orders: each reads its
// own order from the one record, and a site stays until the last browser
// that showed it lets it go, its plug-ins with it.
TEST_F(WatchedBrowsersTest, EachBrowserReadsItsOwnOrderAndASiteGoesWithItsLastBrowser) {
  running({siteWith("홈택스", {"veraport"}), siteWith("정부24", {"anysign"})});
  ctx.watched.browsers = {{1, 10}, {2, 20}};
  browser(20).Executable = "msedge.exe";
  EXPECT_TRUE(recordSite(ctx.watched, 10, "홈택스", clock));
  EXPECT_TRUE(recordSite(ctx.watched, 20, "정부24", clock));
  EXPECT_TRUE(recordSite(ctx.watched, 10, "정부24", clock));
  EXPECT_TRUE(recordSite(ctx.watched, 20, "홈택스", clock));
  EXPECT_EQ(sitesOf(ctx.watched, 10), (Sites{"홈택스", "정부24"}));
  EXPECT_EQ(sitesOf(ctx.watched, 20), (Sites{"정부24", "홈택스"}));
  EXPECT_EQ(sitesOf(ctx.watched, 30), Sites{});
  EXPECT_TRUE(hasBrowserSite(browser(10), ctx.catalogue, "국세청 홈택스 - Chrome"));
  EXPECT_FALSE(hasBrowserSite(browserProcess{0, 30}, ctx.catalogue, "국세청 홈택스 - Chrome"));

  // The first closes: the other still shows both, so nothing stops.
  releaseBrowserSites(ctx, browser(10), cause::browserClosed);
  EXPECT_EQ(sitesOf(ctx.watched, 10), Sites{});
  EXPECT_EQ(sitesOf(ctx.watched, 20), (Sites{"정부24", "홈택스"}));
  EXPECT_EQ(ended(), Sites{});
  EXPECT_TRUE(toasts().empty());

  // The last one closes: both stop, and nothing of them is left.
  releaseBrowserSites(ctx, browser(20), cause::windowsGone);
  EXPECT_EQ(ended(), (Sites{"veraport.exe", "anysign.exe"}));
  EXPECT_TRUE(recordedSites(ctx.watched).empty());
  EXPECT_EQ(events(), (std::vector<std::string>{"정지 보류 (다른 브라우저가 사이트 표시 중): 홈택스 정부24",
                                                "브라우저 창 모두 닫힘 (msedge.exe): 정부24 홈택스"}));
  EXPECT_EQ(toasts(),
            (std::vector<std::string>{
                "실시간 감지 - 사이트 종료 / 웹브라우저가 종료되었습니다. 해당 브라우저가 사용한 "
                "플러그인을 중지시킵니다.",
                "플러그인 정지 / 사이트 2곳\n2 개의 프로그램과 0 개의 서비스가 정지되었습니다. 일부 서비스나 "
                "프로세스는 정지되지 못할 수 있습니다."}));
}

// A site that the page stopped while a window showed it does not start when
// another browser shows it too; once forgotten, it starts again.
TEST_F(WatchedBrowsersTest, APageStopHoldsTheStartUntilTheSiteIsForgotten) {
  ctx.watched.browsers = {{1, 10}, {2, 20}};
  EXPECT_TRUE(recordSite(ctx.watched, 10, "홈택스", clock));
  noteSitesFromPage(ctx, {"홈택스", "정부24"}, true);
  EXPECT_FALSE(watchedSites(ctx.watched).contains("정부24")) << "the page's note records no site";
  EXPECT_FALSE(recordSite(ctx.watched, 20, "홈택스", clock));
  EXPECT_EQ(sitesOf(ctx.watched, 20), Sites{"홈택스"}) << "recorded all the same";

  forgetSitesEverywhere(ctx, {"홈택스"});
  EXPECT_TRUE(recordedSites(ctx.watched).empty());
  EXPECT_TRUE(recordSite(ctx.watched, 20, "홈택스", clock));
  EXPECT_FALSE(watchedSites(ctx.watched).at("홈택스").stoppedFromPage);
}

// A site recorded by two browsers is one site: a sight of it and the
// page's stop hold in both, so that when one of them lets it go the other
// keeps the latest sight and the hold, and a third browser showing it is
// held too.
TEST_F(WatchedBrowsersTest, WhatWasSeenOfASiteHoldsInEveryBrowserThatRecordedIt) {
  running({siteWith("홈택스", {"veraport"})});
  ctx.watched.browsers = {{1, 10}, {2, 20}, {3, 30}};
  EXPECT_TRUE(recordSite(ctx.watched, 10, "홈택스", clock - 10min));
  EXPECT_FALSE(recordSite(ctx.watched, 99, "홈택스", clock)) << "no such browser";
  EXPECT_TRUE(recordSite(ctx.watched, 20, "홈택스", clock - 9min));
  markSitesSeen(ctx.watched, ctx.catalogue, "국세청 홈택스 - Chrome", clock - 1min);
  noteSitesFromPage(ctx, {"홈택스"}, true);

  releaseBrowserSites(ctx, browser(10), cause::windowsGone);
  EXPECT_EQ(watchedSites(ctx.watched), (std::map<std::string, WatchedSite>{{"홈택스", {clock - 1min, true}}}));
  EXPECT_FALSE(recordSite(ctx.watched, 30, "홈택스", clock));
  releaseBrowserSites(ctx, browser(20), cause::windowsGone);
  EXPECT_EQ(watchedSites(ctx.watched), (std::map<std::string, WatchedSite>{{"홈택스", {clock, true}}}))
      << "held in the third browser too";
  EXPECT_EQ(ended(), Sites{});

  // Lifted from the page, it goes with its last browser as any other.
  noteSitesFromPage(ctx, {"홈택스"}, false);
  EXPECT_EQ(watchedSites(ctx.watched), (std::map<std::string, WatchedSite>{{"홈택스", {clock, false}}}));
  releaseBrowserSites(ctx, browser(30), cause::windowsGone);
  EXPECT_EQ(ended(), Sites{"veraport.exe"}) << "its last browser let it go";
  EXPECT_TRUE(watchedSites(ctx.watched).empty());
}

// Which sites out of sight are let go, and how: a site the page stopped is
// forgotten after its grace time without a stop; any other is released,
// with a stop, after the settings' minutes, never when they are 0.
TEST_F(WatchedBrowsersTest, SitesOutOfSightAreForgottenOrReleasedByTheirAge) {
  struct Site {
    const char* name;
    std::chrono::seconds age;
    bool stoppedFromPage;
  };
  const struct {
    std::uint32_t minutes;
    std::vector<Site> sites;
    Sites kept;
    Sites released;
  } cases[] = {
      {10,
       {{"A", 600s, false}, {"B", 599s, false}, {"C", 5s, true}, {"D", 4s, true}, {"E", 1200s, true}},
       {"B", "D"},
       {"A"}},
      {0, {{"A", 36000s, false}, {"C", 5s, true}}, {"A"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.minutes);
    ctx.watched = WatchedBrowsers{};
    (void)events();
    notifier.toasts.clear();
    ctx.watched.browsers = {{1, 10}};
    std::vector<oneTarget> entries;
    for (const Site& site : c.sites) {
      (void)recordSite(ctx.watched, 10, site.name, clock - site.age);
      if (site.stoppedFromPage) noteSitesFromPage(ctx, {site.name}, true);
      entries.push_back(siteWith(site.name, {std::string("p") + site.name}));
    }
    ctx.catalogue.Targets = entries;
    zobrinConfig settings;
    settings.ReleaseAfterMinutes.value = c.minutes;

    releaseAbsent(ctx, settings, clock);
    EXPECT_EQ(recordedSites(ctx.watched), c.kept);
    if (c.released.empty()) {
      EXPECT_TRUE(events().empty());
      EXPECT_TRUE(toasts().empty());
      continue;
    }
    EXPECT_EQ(events(), std::vector<std::string>{"사이트가 10분 동안 보이지 않음: A"});
    ASSERT_FALSE(toasts().empty());
    EXPECT_EQ(toasts()[0],
              "실시간 감지 - 사이트 해제 / 사이트가 10분 동안 보이지 않아 해당 사이트의 플러그인을 중지시킵니다.");
  }
}

// The list follows the scan: a reported browser whose windows the scan
// finds is one entry with both sources; a browser found by its windows
// alone is added by its executable; one whose process ended is dropped with
// its sites let go. The sources stay once known.
TEST_F(WatchedBrowsersTest, RefreshingFromAScanAddsDropsAndCountsTheBrowsersWindows) {
  running({siteWith("홈택스", {"veraport"})});
  FakeWindowList windows;
  windows.setProcess(10, {7, "C:\\Chrome\\chrome.exe"});
  windows.setProcess(20, {8, "C:\\Whale\\whale.exe"});
  windows.setProcess(30, {9, "C:\\Chrome\\chrome.exe"});
  windows.setWindows({{1, 10}, {2, 10}, {3, 20}});
  BrowserWindowScan scan(windows);
  addNewBrowser(ctx, 10, 1);
  addNewBrowser(ctx, 30, 4);
  (void)recordSite(ctx.watched, 30, "홈택스", clock);
  refreshBrowsers(ctx, scan, scan.scan());
  EXPECT_EQ(ended(), Sites{}) << "30 lives on without a window";

  windows.endProcess(30);
  refreshBrowsers(ctx, scan, scan.scan());
  ASSERT_EQ(ctx.watched.browsers.size(), 2u);
  const browserProcess& both = ctx.watched.browsers[0];
  EXPECT_EQ(both.ProcessID, 10u);
  EXPECT_EQ(both.WndHandle, 1u);
  EXPECT_TRUE(both.Reported && both.FoundByWindows);
  EXPECT_EQ(both.WindowsAtLastPass, 2u);
  EXPECT_EQ(both.Executable, "chrome.exe");
  EXPECT_EQ(both.StartTime, 7u);
  const browserProcess& found = ctx.watched.browsers[1];
  EXPECT_EQ(found, (browserProcess{0, 20, 8, {}, "whale.exe", false, true, 1, {}}));
  EXPECT_EQ(ended(), Sites{"veraport.exe"});
  EXPECT_EQ(events(), std::vector<std::string>{"브라우저 종료: 홈택스"});
  EXPECT_TRUE(recordedSites(ctx.watched).empty());

  // Its windows closed, the process alive: counted at none, still found by
  // its windows once.
  windows.setWindows({{3, 20}});
  refreshBrowsers(ctx, scan, scan.scan());
  EXPECT_EQ(ctx.watched.browsers[0].WindowsAtLastPass, 0u);
  EXPECT_TRUE(ctx.watched.browsers[0].FoundByWindows);
}

}  // namespace

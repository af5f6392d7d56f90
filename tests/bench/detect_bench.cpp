// The site detection over the fakes' application context:
// - one pass when nothing new is shown, the loop's steady state: the
//   default catalogue, and one a hundred times larger, searched in the
//   titles of a few reported browsers;
// - one pass over a desktop of 200 top-level windows of which those of
//   five browser processes are watched;
// - the time from a browser window's change, announced as the system's
//   window events announce it, to its site's plug-in being started.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <condition_variable>
#include <thread>

#include "context/app_context.h"
#include "data/catalogue.h"
#include "embedded/embed_all.h"
#include "tests/native/fake_app.h"
#include "watch/detect.h"

namespace {

std::vector<oneTarget> defaultEntries(int copies) {
  const targetData base = decodeCatalogue(embedded::defaultCatalogue()).catalogue;
  std::vector<oneTarget> entries;
  for (int copy = 0; copy < copies; ++copy) {
    for (oneTarget t : *base.Targets) {
      if (copy > 0) t.SiteName += " " + std::to_string(copy);
      entries.push_back(std::move(t));
    }
  }
  return entries;
}

void detectSitePassBench(benchmark::State& state) {
  FakeApp app;
  AppContext& ctx = app.ctx;
  ctx.settings.DetectWeb = true;
  const std::vector<oneTarget> entries = defaultEntries(static_cast<int>(state.range(0)));
  ctx.catalogue.Targets = entries;

  // Titles of browsers on sites that are not catalogued, and one that stays
  // on the site it was seen on.
  FakeWindowTitles titles;
  FakeWindowList windows;
  const int browsers = static_cast<int>(state.range(1));
  for (int b = 0; b < browsers; ++b) {
    titles.titles[b + 1] = "네이버 뉴스 - 오늘의 주요 기사 " + std::to_string(b) + " - Chrome";
    ctx.watched.browsers.push_back({static_cast<std::uint64_t>(b + 1), static_cast<std::uint32_t>(b + 100)});
    windows.setProcess(static_cast<std::uint32_t>(b + 100), {1, "chrome.exe"});
  }
  titles.titles[99] = "국세청 홈택스 - Whale";
  ctx.watched.browsers.push_back({99, 99});
  (void)recordSite(ctx.watched, 99, "홈택스", ctx.steadyNow());
  windows.setProcess(99, {1, "whale.exe"});
  BrowserWatch watch(titles, windows);

  for (auto _ : state) {
    detectSitePass(ctx, watch);
    titles.reads.clear();
  }
  if (!app.runner.calls().empty()) state.SkipWithError("a pass started something");
  state.counters["entries"] = static_cast<double>(entries.size());
  state.counters["browsers"] = static_cast<double>(ctx.watched.browsers.size());
}

BENCHMARK(detectSitePassBench)->Args({1, 4})->Args({100, 4})->Unit(benchmark::kMicrosecond);

// 200 windows of 40 processes; five of them browsers with three windows
// each, none on a catalogued site.
void detectScanPassBench(benchmark::State& state) {
  FakeApp app;
  AppContext& ctx = app.ctx;
  ctx.settings.DetectWeb = true;
  ctx.catalogue.Targets = defaultEntries(1);
  FakeWindowTitles titles;
  FakeWindowList windows;
  const char* browsers[] = {"chrome.exe", "msedge.exe", "firefox.exe", "whale.exe", "iexplore.exe"};
  std::vector<TopWindow> desktop;
  for (std::uint32_t p = 1; p <= 40; ++p) {
    windows.setProcess(p, {p, p <= 5 ? browsers[p - 1] : "app" + std::to_string(p) + ".exe"});
  }
  for (std::uint64_t w = 1; w <= 200; ++w) {
    const std::uint32_t process =
        w <= 15 ? static_cast<std::uint32_t>((w - 1) / 3 + 1) : static_cast<std::uint32_t>(6 + w % 35);
    desktop.push_back({w, process});
    titles.titles[w] = "문서 " + std::to_string(w) + " - 오늘의 주요 기사";
  }
  windows.setWindows(desktop);
  BrowserWatch watch(titles, windows);

  for (auto _ : state) {
    detectSitePass(ctx, watch);
    titles.reads.clear();
  }
  if (!app.runner.calls().empty()) state.SkipWithError("a pass started something");
  state.counters["windows"] = static_cast<double>(desktop.size());
  state.counters["browsers"] = static_cast<double>(ctx.watched.browsers.size());
}

BENCHMARK(detectScanPassBench)->Unit(benchmark::kMicrosecond);

struct LoopEnd {};

// The detection task runs as in the program, woken by a fake event source;
// each visit retitles a window of a background browser and announces it.
void detectHookLatencyBench(benchmark::State& state) {
  FakeApp app;
  AppContext& ctx = app.ctx;
  ctx.settings.DetectWeb = true;
  ctx.settings.UseWinNoti = false;
  oneTarget entry;
  entry.SiteName = "홈택스";
  Win32_Process plugin;
  plugin.Name = "veraport.exe";
  plugin.CommandLine = "C:\\plugins\\veraport.exe";
  entry.Process = std::vector<Win32_Process>{plugin};
  ctx.catalogue.Targets = std::vector<oneTarget>{entry};

  FakeWindowTitles titles;
  FakeWindowList windows;
  FakeWindowEvents events;
  windows.setProcess(7, {1, "msedge.exe"});
  BrowserWatch watch(titles, windows);

  std::mutex mutex;
  std::condition_variable startedCv;
  int started = 0;
  // Plug-ins start with the user's rights.
  app.runner.respond = [&](const RunnerCall& call) {
    if (call.kind == "user") {
      std::lock_guard<std::mutex> lock(mutex);
      ++started;
      startedCv.notify_all();
    }
    return CommandOutput{};
  };
  std::atomic<bool> stopping{false};
  watch.firstWait = [](std::chrono::milliseconds) {};
  watch.betweenPasses = [&](std::chrono::milliseconds longest) {
    if (stopping) throw LoopEnd{};
    (void)watch.trigger.waitFor(longest);
  };
  std::thread task([&] {
    try {
      detectSiteProc(ctx, watch, events);
    } catch (const LoopEnd&) {
    }
  });

  std::vector<double> samples;
  std::uint64_t window = 100;
  for (auto _ : state) {
    // A new window of the same process each visit, the last one closed, so
    // that the site is newly seen every time.
    {
      std::lock_guard<std::mutex> lock(ctx.browserLock);
      for (browserProcess& browser : ctx.watched.browsers) browser.DetectSites.clear();
    }
    titles.titles[++window] = "새 탭 - Microsoft Edge";
    windows.setWindows({{window, 7}});
    events.fire({WindowChange::shown, window, 7});
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    int before = 0;
    {
      std::lock_guard<std::mutex> lock(mutex);
      before = started;
    }
    const auto changed = std::chrono::steady_clock::now();
    titles.titles[window] = "국세청 홈택스 - Microsoft Edge";
    events.fire({WindowChange::renamed, window, 7});
    std::unique_lock<std::mutex> lock(mutex);
    startedCv.wait(lock, [&] { return started > before; });
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - changed).count();
    state.SetIterationTime(seconds);
    samples.push_back(seconds * 1e3);
  }
  stopping = true;
  watch.trigger.wake();
  task.join();

  std::sort(samples.begin(), samples.end());
  state.counters["median_ms"] = samples[samples.size() / 2];
  state.counters["max_ms"] = samples.back();
}

BENCHMARK(detectHookLatencyBench)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

// One detection pass when nothing new is shown, the loop's steady state:
// the default catalogue, and one a hundred times larger, searched in the
// titles of a few watched browsers.
#include <benchmark/benchmark.h>

#include "app/app_context.h"
#include "console/embed_all.h"
#include "data/catalogue.h"
#include "tests/native/fake_app.h"
#include "watch/detect.h"

namespace {

void detectSitePassBench(benchmark::State& state) {
  FakeApp app;
  AppContext& ctx = app.ctx;
  ctx.settings.DetectWeb = true;
  const targetData base = decodeCatalogue(embedded::defaultCatalogue()).catalogue;
  std::vector<oneTarget> entries;
  for (int copy = 0; copy < state.range(0); ++copy) {
    for (oneTarget t : *base.Targets) {
      if (copy > 0) t.SiteName += " " + std::to_string(copy);
      entries.push_back(std::move(t));
    }
  }
  ctx.catalogue.Targets = entries;

  // Titles of browsers on sites that are not catalogued, and one that stays
  // on the site it was seen on.
  FakeWindowTitles titles;
  const int browsers = static_cast<int>(state.range(1));
  for (int b = 0; b < browsers; ++b) {
    titles.titles[b + 1] = "네이버 뉴스 - 오늘의 주요 기사 " + std::to_string(b) + " - Chrome";
    ctx.browsers.push_back({static_cast<std::uint64_t>(b + 1), static_cast<std::uint32_t>(b + 100), {}});
  }
  titles.titles[99] = "국세청 홈택스 - Whale";
  ctx.browsers.push_back({99, 99, {"홈택스"}});

  for (auto _ : state) {
    detectSitePass(ctx, titles);
    titles.reads.clear();
  }
  if (!app.runner.calls().empty()) state.SkipWithError("a pass started something");
  state.counters["entries"] = static_cast<double>(entries.size());
  state.counters["browsers"] = static_cast<double>(ctx.browsers.size());
}

BENCHMARK(detectSitePassBench)->Args({1, 4})->Args({100, 4})->Unit(benchmark::kMicrosecond);

}  // namespace

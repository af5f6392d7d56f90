// One detection pass under Wine over the desktop as it is: the real window
// scan and title reads, the default catalogue, and the rest of the context
// over the fakes, so that nothing is started. The benchmark command opens
// the browsers' and other programs' windows before it runs this. Prints
// milliseconds per pass.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "data/catalogue.h"
#include "embedded/embed_all.h"
#include "tests/native/fake_app.h"
#include "watch/detect.h"
#include "watch/window_list_win.h"
#include "watch/window_titles_win.h"

int wmain() {
  FakeApp app;
  AppContext& ctx = app.ctx;
  ctx.settings.DetectWeb = true;
  ctx.catalogue.Targets = decodeCatalogue(embedded::defaultCatalogue()).catalogue.Targets;
  WinWindowTitles titles;
  WinWindowList windows;
  BrowserWatch watch(titles, windows);

  std::size_t lookedAt = 0;
  const std::size_t listed = windows.visibleTopWindows(lookedAt).size();
  const auto first = std::chrono::steady_clock::now();
  detectSitePass(ctx, watch);
  const double firstMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - first).count();

  constexpr int kPasses = 50;
  std::vector<double> ms;
  for (int i = 0; i < kPasses; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    detectSitePass(ctx, watch);
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  std::sort(ms.begin(), ms.end());
  std::printf(
      "detection pass under Wine, %zu top-level windows, %zu browsers: first %.2f ms, then over %d passes "
      "median %.2f ms, max %.2f ms\n",
      listed, ctx.watched.browsers.size(), firstMs, kPasses, ms[ms.size() / 2], ms.back());
  return app.runner.calls().empty() ? 0 : 1;
}

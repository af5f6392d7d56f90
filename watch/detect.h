#pragma once

// The site detection: once a second, the titles of the watched browsers'
// windows are searched for the names of the catalogue's sites; a site newly
// seen in a browser is recorded for it and its entries' plug-ins started.

#include <array>
#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "data/config.h"
#include "watch/browser.h"

struct AppContext;
struct targetData;
class WindowTitles;

// A title that holds the marker of a browser whose probe flag is off is not
// looked at.
struct BrowserMarker {
  bool zobrinConfig::*probe;
  std::string_view text;
};
inline constexpr std::array<BrowserMarker, 5> kBrowserMarkers{{
    {&zobrinConfig::ProbeIE, "- Internet Explorer"},
    {&zobrinConfig::ProbeChrome, "- Chrome"},
    {&zobrinConfig::ProbeFirefox, "- Mozilla Firefox"},
    // The old Edge wrote a zero width space (U+200B) between its two words.
    {&zobrinConfig::ProbeOldEdge, "- Microsoft\xE2\x80\x8B Edge"},
    {&zobrinConfig::ProbeWhale, "- Whale"},
}};

// Whether one of the browser's recorded sites is still in the title.
bool hasBrowserSite(const browserProcess& browser, std::string_view title);

struct SiteMatch {
  std::string name;   // empty when nothing matched
  int position = -1;  // the entry's place in the catalogue
};
// The first entry, in catalogue order, whose name is part of the title. The
// caller holds the catalogue lock.
SiteMatch findMatchSite(const targetData& catalogue, std::string_view title);

// One pass: nothing when DetectWeb is off; otherwise, with the catalogue
// lock and then the browser lock held throughout, each browser's title is
// read and searched, and the plug-ins of the sites newly seen are started.
void detectSitePass(AppContext& ctx, WindowTitles& titles);

using Pause = std::function<void(std::chrono::milliseconds)>;
void sleepFor(std::chrono::milliseconds duration);

// The detection task: waits three seconds, then runs a pass a second after
// the end of the one before. It never returns.
[[noreturn]] void detectSiteProc(AppContext& ctx, WindowTitles& titles, const Pause& pause = sleepFor);

#pragma once

// The site detection: once a second, and at once when the system announces
// a change of a browser's window, the titles of the watched browsers'
// windows are searched for the names of the catalogue's sites; a site newly
// seen in a browser is recorded for it and its entries' plug-ins started. A
// browser whose windows have all been gone for a while counts as closed.

#include <array>
#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "data/config.h"
#include "watch/browser.h"
#include "watch/pass_trigger.h"
#include "watch/window_scan.h"

struct AppContext;
struct targetData;
class WindowEvents;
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

using Pause = std::function<void(std::chrono::milliseconds)>;
void sleepFor(std::chrono::milliseconds duration);

// How long none of a browser's windows may be seen before it counts as
// closed: long enough to ride out a window made anew, short enough that
// the plug-ins go soon after the user closed the browser.
inline constexpr std::chrono::seconds kWindowsGoneGrace{5};

// What the detection keeps from one pass to the next, and how it reads the
// system's windows and the time. Made once, before the detection task.
struct BrowserWatch {
  BrowserWatch(WindowTitles& titleReader, WindowList& windowList) : titles(titleReader), windows(windowList) {}
  BrowserWatch(const BrowserWatch&) = delete;
  BrowserWatch& operator=(const BrowserWatch&) = delete;

  WindowTitles& titles;
  BrowserWindowScan windows;
  PassTrigger trigger;
  std::function<std::chrono::steady_clock::time_point()> now = [] { return std::chrono::steady_clock::now(); };
  Pause firstWait = sleepFor;
  // Between passes: a second, or less when a window change wakes the task.
  Pause betweenPasses = [this](std::chrono::milliseconds longest) { (void)trigger.waitFor(longest); };
};

// One pass: nothing when DetectWeb is off. Otherwise the browsers' windows
// are scanned, and with the catalogue lock and then the browser lock held
// throughout: browsers whose process has ended are dropped and those found
// by their windows added; each watched window's title is read and searched;
// the sites of browsers whose windows have all been gone for the grace time
// are released; and the plug-ins of the sites newly seen are started.
void detectSitePass(AppContext& ctx, BrowserWatch& watch);

// The detection task: has the window changes wake it, waits three seconds,
// then runs a pass after each wait between passes. It never returns.
[[noreturn]] void detectSiteProc(AppContext& ctx, BrowserWatch& watch, WindowEvents& events);

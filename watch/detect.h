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
#include <vector>

#include "data/config.h"
#include "watch/pass_trigger.h"
#include "watch/watched_browsers.h"
#include "watch/window_scan.h"

struct AppContext;
struct targetData;
class WindowEvents;
class WindowTitles;

// A title that holds the mark of a browser whose probe flag is off is not
// looked at. The marks are the ends that each browser writes after the
// page's title; a browser may have several forms, and older ones stay, for
// the versions still in use.
struct BrowserMarker {
  bool zobrinConfig::*probe;
  std::string_view text;
};
inline constexpr std::array<BrowserMarker, 7> kBrowserMarkers{{
    {&zobrinConfig::ProbeIE, "- Internet Explorer"},
    // Chrome in a Korean interface writes "- Chrome"; in an English one,
    // "- Google Chrome".
    {&zobrinConfig::ProbeChrome, "- Chrome"},
    {&zobrinConfig::ProbeChrome, "- Google Chrome"},
    // Older Firefox versions wrote a hyphen; current ones
    // write an em dash (U+2014).
    {&zobrinConfig::ProbeFirefox, "- Mozilla Firefox"},
    {&zobrinConfig::ProbeFirefox, "\xE2\x80\x94 Mozilla Firefox"},
    // The old Edge wrote a zero width space (U+200B) between its two words.
    {&zobrinConfig::ProbeOldEdge, "- Microsoft\xE2\x80\x8B Edge"},
    {&zobrinConfig::ProbeWhale, "- Whale"},
}};

struct SiteMatch {
  std::string name;   // empty when nothing matched
  int position = -1;  // the entry's place in the catalogue
};
// The first entry, in catalogue order, whose name is part of the title. The
// caller holds the catalogue lock.
SiteMatch findMatchSite(const targetData& catalogue, std::string_view title);

using Pause = std::function<void(std::chrono::milliseconds)>;
void sleepFor(std::chrono::milliseconds duration);

// What the detection keeps from one pass to the next, and how it reads the
// system's windows. Made once, before the detection task; the time comes
// from the context's clock.
struct BrowserWatch {
  BrowserWatch(WindowTitles& titleReader, WindowList& windowList) : titles(titleReader), windows(windowList) {}
  BrowserWatch(const BrowserWatch&) = delete;
  BrowserWatch& operator=(const BrowserWatch&) = delete;

  WindowTitles& titles;
  BrowserWindowScan windows;
  PassTrigger trigger;
  Pause firstWait = sleepFor;
  // Between passes: a second, or less when a window change wakes the task.
  Pause betweenPasses = [this](std::chrono::milliseconds longest) { (void)trigger.waitFor(longest); };
};

// The sites that a pass found newly shown, each once in the order they
// were found, and the executables of the browsers that showed them (each
// once, those known by name), to be started.
struct SitesToStart {
  std::vector<std::string> sites;
  std::vector<std::string> browsers;
  bool operator==(const SitesToStart&) const = default;
};

// Reads the titles of each browser's watched windows (the one the event
// library reported, unless the scan found it too, then those the scan
// found) and times the browser as present when one is there. A title with
// the mark of a browser switched off is passed over; in any other, each
// recorded site is timed as seen, and unless the title still shows one of
// the browser's sites, the first catalogue entry whose name is in it is
// recorded for the browser. The caller holds the catalogue lock and then
// the browser lock.
SitesToStart matchTitles(AppContext& ctx, const zobrinConfig& settings, const std::vector<BrowserWindow>& scanned,
                         WindowTitles& titles, std::chrono::steady_clock::time_point now);

// One pass: nothing when DetectWeb is off. Otherwise the browsers' windows
// are scanned before any lock is taken, and then, with the catalogue lock
// and then the browser lock held throughout: the list is refreshed from the
// scan, the titles are matched, the sites of browsers whose windows are
// gone and those out of sight are let go, and the plug-ins of the sites
// newly seen are started.
void detectSitePass(AppContext& ctx, BrowserWatch& watch);

// The detection task: has the window changes wake it, waits three seconds,
// then runs a pass after each wait between passes. It never returns.
[[noreturn]] void detectSiteProc(AppContext& ctx, BrowserWatch& watch, WindowEvents& events);

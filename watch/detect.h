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
// Where each mark comes from is said beside it. A channel's form that
// begins with the stable channel's mark is matched by that mark already;
// it is listed all the same, so that the table says what each browser
// writes.
inline constexpr std::array<BrowserMarker, 16> kBrowserMarkers{{
    {&zobrinConfig::ProbeIE, "- Internet Explorer"},
    // Chrome in a Korean interface writes "- Chrome"; in an English one,
    // "- Google Chrome". Its other channels put their own product names
    // there: in English "Google Chrome Beta", "Google Chrome Dev" and
    // "Google Chrome Canary", as their installers and shortcuts name them;
    // in Korean, the Dev channel's window reads "- 개발자용 Chrome", the one
    // form that no stable mark holds.
    {&zobrinConfig::ProbeChrome, "- Chrome"},
    {&zobrinConfig::ProbeChrome, "- Google Chrome"},
    {&zobrinConfig::ProbeChrome, "- 개발자용 Chrome"},
    {&zobrinConfig::ProbeChrome, "- Google Chrome Beta"},
    {&zobrinConfig::ProbeChrome, "- Google Chrome Dev"},
    {&zobrinConfig::ProbeChrome, "- Google Chrome Canary"},
    // Older Firefox versions wrote a hyphen; current ones write an em dash
    // (U+2014) before the brand's full name, which the Developer Edition
    // and Nightly channels brand as "Firefox Developer Edition" and
    // "Firefox Nightly" (Beta keeps "Mozilla Firefox").
    {&zobrinConfig::ProbeFirefox, "- Mozilla Firefox"},
    {&zobrinConfig::ProbeFirefox, "\xE2\x80\x94 Mozilla Firefox"},
    {&zobrinConfig::ProbeFirefox, "\xE2\x80\x94 Firefox Developer Edition"},
    {&zobrinConfig::ProbeFirefox, "\xE2\x80\x94 Firefox Nightly"},
    // Edge, the current one as the first, writes a zero width space
    // (U+200B) between "Microsoft" and "Edge", in every interface language;
    // its Beta, Dev and Canary channels add the channel's name after it.
    {&zobrinConfig::ProbeOldEdge, "- Microsoft\xE2\x80\x8B Edge"},
    {&zobrinConfig::ProbeOldEdge, "- Microsoft\xE2\x80\x8B Edge Beta"},
    {&zobrinConfig::ProbeOldEdge, "- Microsoft\xE2\x80\x8B Edge Dev"},
    {&zobrinConfig::ProbeOldEdge, "- Microsoft\xE2\x80\x8B Edge Canary"},
    {&zobrinConfig::ProbeWhale, "- Whale"},
}};

struct SiteMatch {
  std::string name;   // empty when nothing matched
  int position = -1;  // the entry's place in the catalogue
};
// The entry the title shows: of those whose names (their ends' blanks
// aside) occur in it, the first in catalogue order that is not part of
// another occurring name, so that the longer of two nested names wins. The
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
// the browser's sites, the entry that `findMatchSite` finds in it is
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

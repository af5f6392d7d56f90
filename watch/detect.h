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

// How long a site that the page stopped may be out of every window before
// it counts as gone, so that a page loading under a passing title does not
// end the visit.
inline constexpr std::chrono::seconds kStoppedSiteGrace{5};

// The cause of a release by absence, such as "사이트가 10분 동안 보이지 않음".
std::string absenceCause(std::uint32_t minutes);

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

// One pass: nothing when DetectWeb is off. Otherwise the browsers' windows
// are scanned, and with the catalogue lock and then the browser lock held
// throughout: browsers whose process has ended are dropped and those found
// by their windows added; each watched window's title is read and searched,
// and each recorded site found in one is timed as seen; the sites of
// browsers whose windows have all been gone for the grace time are
// released, and so is every site that no window has shown for
// ReleaseAfterMinutes (when not 0); and the plug-ins of the sites newly
// seen are started.
void detectSitePass(AppContext& ctx, BrowserWatch& watch);

// The detection task: has the window changes wake it, waits three seconds,
// then runs a pass after each wait between passes. It never returns.
[[noreturn]] void detectSiteProc(AppContext& ctx, BrowserWatch& watch, WindowEvents& events);

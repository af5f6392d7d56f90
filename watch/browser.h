#pragma once

// The watched browsers: the processes that the event library reported as
// started and those that the window scan found, and what the site
// detection saw in them.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "context/activity.h"
#include "context/browser_list.h"

struct AppContext;

// Adds a browser under the browser lock; a known process id changes nothing
// but that the library has now reported it.
void addNewBrowser(AppContext& ctx, std::uint32_t processId, std::uint32_t windowHandle);

// Drops a browser, releasing its sites first; with the catalogue lock and
// then the browser lock held throughout.
void delBrowser(AppContext& ctx, std::uint32_t processId);

// Forgets the sites recorded for a browser that no longer shows them. The
// plug-ins of those that no other watched browser has recorded are
// stopped, and the user told; a site another browser still shows keeps its
// plug-ins, and the withheld stop is recorded. `why` is the cause of the
// stop's activity event. The caller holds the catalogue lock and then the
// browser lock.
void releaseBrowserSites(AppContext& ctx, browserProcess& browser, const char* why);

// Forgets sites in every browser that recorded them and stops their
// entries' plug-ins, with the notice and an activity event of the cause.
// The caller holds the catalogue lock and then the browser lock.
void releaseSitesEverywhere(AppContext& ctx, const std::vector<std::string>& sites, const std::string& why,
                            const std::string& notice);

// Stops the plug-ins of sites that no watched browser needs any more: each
// process and service that an entry of a site still recorded by a watched
// browser names keeps running, and is noted as in use. The caller holds the
// catalogue lock and then the browser lock.
void stopReleasedSites(AppContext& ctx, const std::vector<std::string>& sites, ActivityEvent event);

// The page stopped (or started) the plug-ins of these sites. A stopped site
// that a watched browser has recorded is not started again while a window
// shows it; once it has left every window, it is forgotten, and coming back
// is a new visit. A start from the page lifts that. The caller holds the
// catalogue lock; the browser lock is taken here.
void noteSitesFromPage(AppContext& ctx, const std::vector<std::string>& sites, bool stopped);

// Forgets sites in every browser that recorded them, stopping nothing. The
// caller holds the browser lock.
void forgetSitesEverywhere(AppContext& ctx, const std::vector<std::string>& sites);

// Drops what is known of sites that no watched browser records any more.
// The caller holds the browser lock.
void forgetUnrecordedSites(AppContext& ctx);

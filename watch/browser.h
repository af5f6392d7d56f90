#pragma once

// The watched browsers: the processes that the event library reported as
// started and those that the window scan found, and what the site
// detection saw in them.

#include <cstdint>
#include <string>
#include <vector>

#include "context/browser_list.h"

struct AppContext;

// Adds a browser under the browser lock; a known process id changes nothing.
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

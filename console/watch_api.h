#pragma once

#include "console/http_message.h"

struct AppContext;

// What the watch sees, for the page: each watched browser with its sources,
// its windows at the last pass and its recorded sites with how long ago a
// window last showed each; the last pass; the event library and the window
// events; and the settings that switch the watch. No window title goes
// into the answer, only the site names found in them.
HttpReply getWatch(const HttpRequest& request, AppContext& ctx);

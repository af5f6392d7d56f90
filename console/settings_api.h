#pragma once

// The settings, the version and the program's end, from the page.

#include "console/http_message.h"

struct AppContext;

constexpr const char* kVersionText = "1.01";

HttpReply saveConfig(const HttpRequest& request, AppContext& ctx);
HttpReply getConfig(const HttpRequest& request, AppContext& ctx);
HttpReply shutdownProc(const HttpRequest& request, AppContext& ctx);
HttpReply getVersion(const HttpRequest& request, AppContext& ctx);

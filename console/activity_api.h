#pragma once

#include "console/http_message.h"

struct AppContext;

// The kept activity events, newest first.
HttpReply getActivity(const HttpRequest& request, AppContext& ctx);

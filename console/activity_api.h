#pragma once

#include <string>
#include <vector>

#include "console/http_message.h"

struct ActivityEvent;
struct AppContext;

// The kept activity events, newest first.
HttpReply getActivity(const HttpRequest& request, AppContext& ctx);

// The events as the page reads them: each with its time, cause, sites,
// commands (with their outcomes' readings, kinds and whether they failed)
// and its one-line reading.
std::string encodeActivity(const std::vector<ActivityEvent>& events);

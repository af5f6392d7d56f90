#pragma once

// The console's route table and the one entry from a request to its reply.

#include <string_view>
#include <vector>

#include "console/guard.h"
#include "console/http_message.h"

struct AppContext;

using Handler = HttpReply (*)(const HttpRequest&, AppContext&);

// A handler runs only for the requests that its access admits; the others
// get the refusal without it.
struct Route {
  std::string_view path;
  Access access;
  Handler handler;
};

// The routes in the order of registration; "/" answers every path that no
// other route names. In the developer web mode "/" is the file server on
// ./www and the other static routes are left out.
const std::vector<Route>& routeTable(bool devWebMode);

// Finds the route by exact path, checks its access and runs its handler.
HttpReply handleRequest(const HttpRequest& request, AppContext& ctx);

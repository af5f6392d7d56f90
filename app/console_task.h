#pragma once

// The console's task at start-up.

#include <string>

#include "base/error.h"

struct AppContext;

// Opens the page a second later when the settings ask for it, builds the
// console's tables and serves; returns only when listening fails.
Error webserv(AppContext& ctx, const std::string& address, int port);

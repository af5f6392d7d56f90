#pragma once

// The console server's task at start-up: the server of console_server.h,
// run on a task of its own until listening fails.

#include <string>

#include "base/error.h"

struct AppContext;

// Opens the page a second later when the settings ask for it, builds the
// console's tables and serves; returns only when listening fails.
Error runConsoleServer(AppContext& ctx, const std::string& address, int port);

#pragma once

#include "base/error.h"
#include "watch/event_library.h"

struct AppContext;

// Loads ProcessEvent64.dll from the executable's folder, resolves its two
// entries, keeps the stop entry in the context and starts the library with
// the console port. The library's own result is only noted in the watch's
// status: when it cannot watch, the program runs on without browser
// reports.
Error loadProcessEventLibrary(AppContext& ctx, int port);

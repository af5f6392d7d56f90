#pragma once

#include <string_view>

#include "watch/event_library.h"

struct AppContext;

// Loads ProcessEvent64.dll from the executable's folder when its bytes are
// `carried` (the executable's own), resolves its two entries, keeps the
// stop entry in the context and starts the library with the console port.
// A file of other bytes, or one that cannot be checked, is not loaded. The
// library's own result is only noted in the watch's status: when it cannot
// watch, the program runs on without browser reports.
EventLibraryLoad loadProcessEventLibrary(AppContext& ctx, int port, std::string_view carried);

#pragma once

#include <string>

#include "app/app_context.h"
#include "data/error.h"

// Loads ProcessEvent64.dll from the executable's folder, resolves its two
// entries, keeps the stop entry in the context and starts the library with
// the console port. The library's own result is not looked at: when it
// cannot watch, the program runs on without browser reports.
Error initProcessEventDLL(AppContext& ctx, int port);

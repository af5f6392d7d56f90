#pragma once

// Opening addresses in the user's default browser.

#include <chrono>
#include <string>

struct AppContext;

// The administration page: the console's address, without a path.
std::string adminPageAddress(int port);

// The user's guide as the console serves it, the product's home page.
constexpr const char* kGuidePath = "/guide";
std::string guidePageAddress(int port);

// The address as cmd.exe's start must see it: each ampersand escaped with a
// caret, so that it does not end the command; nothing else changes.
std::string escapeForStart(const std::string& address);

// Opens the address in the user's default browser: through the desktop's
// shell, so that the browser runs with the user's rights rather than this
// program's, and where the shell fails through `cmd.exe /D /C start`. Failures
// go to the standard output only.
void openWeb(AppContext& ctx, const std::string& address);

// Opens the administration page after a pause, on a task of its own.
void openAdminPageLater(AppContext& ctx, std::chrono::milliseconds delay = std::chrono::seconds(1));

#pragma once

// Opening addresses in the user's default browser.

#include <chrono>
#include <functional>
#include <string>
#include <thread>

struct AppContext;

// The console's address, without a path.
std::string consoleAddress(int port);

// The administration page as the program opens it: the console's opening
// address with its key, which the console turns into a cookie before it
// shows the page.
std::string adminPageAddress(int port, const std::string& key);

// The user's guide as the console serves it, the product's home page.
constexpr const char* kGuidePath = "/guide";
std::string guidePageAddress(int port);

// A file's address for the shell to open: its non-ASCII bytes as they are
// (see base/file_url.h).
std::string fileAddress(const std::string& path);

// The address as cmd.exe's start must see it: each ampersand escaped with a
// caret, so that it does not end the command; nothing else changes.
std::string escapeForStart(const std::string& address);

// How long an opening asks a desktop shell that does not answer before it
// opens the address itself. Right after logon Explorer may not have
// registered its desktop yet; asked a while later, it opens the page with
// the user's rights, where the program's own start would run the browser
// with administrator rights.
struct ShellPatience {
  std::chrono::milliseconds within{0};  // 0: ask once
  std::chrono::milliseconds every{1000};
  // The clock and the pause, which tests replace.
  std::function<std::chrono::steady_clock::time_point()> now = [] { return std::chrono::steady_clock::now(); };
  std::function<void(std::chrono::milliseconds)> pause = [](std::chrono::milliseconds d) {
    std::this_thread::sleep_for(d);
  };
};

// What the opening after start waits for the shell: up to 30 s, asking
// every second.
ShellPatience patienceAtStart();

// Opens the address in the user's default browser: through the desktop's
// shell, so that the browser runs with the user's rights rather than this
// program's, and where the shell fails (asked again within `patience`)
// through `cmd.exe /D /C start`. Failures go to the standard output only.
void openWeb(AppContext& ctx, const std::string& address, const ShellPatience& patience = {});

// Opens the administration page, with the context's key, after a pause, on
// a task of its own, waiting for the shell as an opening after start does.
void openAdminPageLater(AppContext& ctx, std::chrono::milliseconds delay = std::chrono::seconds(1),
                        ShellPatience patience = patienceAtStart());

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
// address with an opening code, which the console takes once, within a
// minute, in exchange for the page and its key (console/open_route.h).
std::string adminPageAddress(int port, const std::string& code);

// The user's guide as the console serves it, the product's home page.
constexpr const char* kGuidePath = "/guide";
std::string guidePageAddress(int port);

// A file's address for the shell to open: its non-ASCII bytes as they are
// (see base/file_url.h).
std::string fileAddress(const std::string& path);

// How long an opening asks a desktop shell that does not answer before it
// gives up. Right after logon Explorer may not have registered its desktop
// yet; asked a while later, it opens the page with the user's rights.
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

// Opens the address in the user's default browser through the desktop's
// shell, so that the browser runs with the user's rights rather than this
// program's, asking again within `patience`. Nothing else ever opens it:
// where the shell never answers, the activity and the standard output say
// so (the address without its query).
void openWeb(AppContext& ctx, const std::string& address, const ShellPatience& patience = {});

// Opens the administration page with a new opening code of the context's,
// as openWeb opens an address; every time the shell is asked it is handed
// a code of its own, so that a late answer still finds its code good.
void openAdminPage(AppContext& ctx, const ShellPatience& patience = {});

// Opens the administration page after a pause, on a task of its own,
// waiting for the shell as an opening after start does.
void openAdminPageLater(AppContext& ctx, std::chrono::milliseconds delay = std::chrono::seconds(1),
                        ShellPatience patience = patienceAtStart());

#include "app/open_web.h"

#include <cstdio>
#include <string_view>
#include <thread>

#include "base/file_url.h"
#include "context/app_context.h"
#include "context/desktop_shell.h"

std::string consoleAddress(int port) { return "http://127.0.0.1:" + std::to_string(port); }
// The key is hex digits: nothing in it needs escaping in an address.
std::string adminPageAddress(int port, const std::string& key) { return consoleAddress(port) + "/open?key=" + key; }
std::string guidePageAddress(int port) { return consoleAddress(port) + kGuidePath; }

std::string fileAddress(const std::string& path) { return fileUrl(path, NonAsciiBytes::keep); }

namespace {

void report(const std::string& text) {
  std::printf("%s\n", text.c_str());
  std::fflush(stdout);
}

}  // namespace

ShellPatience patienceAtStart() {
  ShellPatience patience;
  patience.within = std::chrono::seconds(30);
  patience.every = std::chrono::seconds(1);
  return patience;
}

void openWeb(AppContext& ctx, const std::string& address, const ShellPatience& patience) {
  // Only the shell opens pages: a browser that this program started itself
  // would run with its administrator rights.
  Error shell = Error::of("no desktop shell to ask");
  if (ctx.desktopShell) {
    const auto end = patience.now() + patience.within;
    shell = ctx.desktopShell->open(address);
    while (shell.failed() && patience.now() < end) {
      patience.pause(patience.every);
      shell = ctx.desktopShell->open(address);
    }
    if (!shell) return;
  }
  // The query stays out of the record: the opening address carries the
  // console's key there.
  const std::string text = std::string(kPageNotOpened) + address.substr(0, address.find('?')) + ": " + shell.text();
  report(text);
  ctx.activity.record(activityEvent(cause::pageNotOpened, {}, text));
}

void openAdminPageLater(AppContext& ctx, std::chrono::milliseconds delay, ShellPatience patience) {
  // The port is fixed before any task starts, so it is read here once.
  ctx.startTask([&ctx, address = adminPageAddress(ctx.consolePort, ctx.consoleKey), delay,
                 patience = std::move(patience)] {
    std::this_thread::sleep_for(delay);
    openWeb(ctx, address, patience);
  });
}

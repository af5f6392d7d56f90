#include "app/open_web.h"

#include <cstdio>
#include <optional>
#include <string_view>
#include <thread>

#include "base/file_url.h"
#include "context/app_context.h"
#include "context/desktop_shell.h"

std::string consoleAddress(int port) { return "http://127.0.0.1:" + std::to_string(port); }
// The code is hex digits: nothing in it needs escaping in an address.
std::string adminPageAddress(int port, const std::string& code) {
  return consoleAddress(port) + "/open?code=" + code;
}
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

namespace {

// Asks the shell to open the address that `next` makes for each try. The
// address may be nothing (no code could be made), and then nothing opens.
void openEach(AppContext& ctx, const std::function<std::optional<std::string>()>& next,
              const ShellPatience& patience) {
  // Only the shell opens pages: a browser that this program started itself
  // would run with its administrator rights.
  Error shell = Error::of("no desktop shell to ask");
  std::optional<std::string> address = next();
  if (!address) {
    shell = Error::of("no opening code: the system's random source failed");
  } else if (ctx.desktopShell) {
    const auto end = patience.now() + patience.within;
    shell = ctx.desktopShell->open(*address);
    while (shell.failed() && patience.now() < end) {
      patience.pause(patience.every);
      if (!(address = next())) break;
      shell = ctx.desktopShell->open(*address);
    }
    if (!shell) return;
  }
  // The query stays out of the record: the opening address carries a code
  // there.
  const std::string shown = address ? address->substr(0, address->find('?')) : std::string("(no address)");
  ActivityEvent event = activityEventOf(activity::PageNotOpened{shown, shell.text()});
  report(activityText(event));
  ctx.activity.record(std::move(event));
}

}  // namespace

void openWeb(AppContext& ctx, const std::string& address, const ShellPatience& patience) {
  openEach(ctx, [&address]() -> std::optional<std::string> { return address; }, patience);
}

void openAdminPage(AppContext& ctx, const ShellPatience& patience) {
  const int port = ctx.consolePort;
  openEach(
      ctx,
      [&ctx, port]() -> std::optional<std::string> {
        const std::optional<std::string> code = ctx.openingCodes.issue();
        if (!code) return std::nullopt;
        return adminPageAddress(port, *code);
      },
      patience);
}

void openAdminPageLater(AppContext& ctx, std::chrono::milliseconds delay, ShellPatience patience) {
  ctx.startTask([&ctx, delay, patience = std::move(patience)] {
    std::this_thread::sleep_for(delay);
    openAdminPage(ctx, patience);
  });
}

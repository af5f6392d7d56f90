#include "app/open_web.h"

#include <cstdio>
#include <thread>

#include "context/app_context.h"
#include "context/desktop_shell.h"
#include "control/command_runner.h"

std::string adminPageAddress(int port) { return "http://127.0.0.1:" + std::to_string(port); }
std::string guidePageAddress(int port) { return adminPageAddress(port) + kGuidePath; }

std::string escapeForStart(const std::string& address) {
  std::string escaped;
  for (char c : address) {
    if (c == '&') escaped += '^';
    escaped += c;
  }
  return escaped;
}

namespace {

void report(const Error& e) {
  std::printf("%s\n", e.text().c_str());
  std::fflush(stdout);
}

}  // namespace

void openWeb(AppContext& ctx, const std::string& address) {
  if (ctx.desktopShell) {
    const Error shell = ctx.desktopShell->open(address);
    if (!shell) return;
    report(shell);
  }
  if (Error e = ctx.commands.execCommandStart("cmd.exe", {"/D", "/C", "start", escapeForStart(address)})) report(e);
}

void openAdminPageLater(AppContext& ctx, std::chrono::milliseconds delay) {
  // The port is fixed before any task starts, so it is read here once.
  ctx.startTask([&ctx, address = adminPageAddress(ctx.consolePort), delay] {
    std::this_thread::sleep_for(delay);
    openWeb(ctx, address);
  });
}

#include "app/open_web.h"

#include <cstdio>
#include <thread>

#include "context/app_context.h"
#include "control/command_runner.h"

std::string adminPageAddress(int port) { return "http://127.0.0.1:" + std::to_string(port); }

std::string escapeForStart(const std::string& address) {
  std::string escaped;
  for (char c : address) {
    if (c == '&') escaped += '^';
    escaped += c;
  }
  return escaped;
}

void openWeb(CommandRunner& runner, const std::string& address) {
  if (Error e = runner.execCommandStart("cmd.exe", {"/D", "/C", "start", escapeForStart(address)})) {
    std::printf("%s\n", e.text().c_str());
    std::fflush(stdout);
  }
}

void openAdminPageLater(AppContext& ctx, std::chrono::milliseconds delay) {
  // The port is fixed before any task starts, so it is read here once.
  ctx.startTask([&runner = ctx.commands, address = adminPageAddress(ctx.consolePort), delay] {
    std::this_thread::sleep_for(delay);
    openWeb(runner, address);
  });
}

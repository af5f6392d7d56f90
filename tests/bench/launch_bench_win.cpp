// How long one launch through the runner takes: cmd.exe waited for, with
// and without its output collected, and a net-stop-shaped command line.
// Prints milliseconds per launch.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <functional>

#include "control/command_runner_win.h"

namespace {

void measure(const char* what, int times, const std::function<void()>& launch) {
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < times; ++i) launch();
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  std::printf("%-40s %4d launches  %8.1f ms each\n", what, times, ms / times);
}

}  // namespace

int wmain() {
  WinCommandRunner runner;
  const int times = 20;
  measure("execCommandRun cmd.exe /C exit", times, [&] {
    (void)runner.execCommandRun("cmd.exe", {"/C", "exit /b 0"});
  });
  measure("execCommandOutput cmd.exe /C echo", times, [&] {
    (void)runner.execCommandOutput("cmd.exe", {"/C", "echo measured"});
  });
  const CommandArguments hostile = *interpreterCommand({"rem"}, "a \"b\" & %PATH% | c");
  measure("execCommandRun cmd.exe with a literal", times, [&] { (void)runner.execCommandRun("cmd.exe", hostile); });
  measure("execCommandStart cmd.exe /C exit", times, [&] {
    (void)runner.execCommandStart("cmd.exe", {"/C", "exit /b 0"});
  });
  return 0;
}

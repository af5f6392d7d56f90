// How long one launch through the runner takes: cmd.exe waited for, with
// and without its output collected, and a net-stop-shaped command line; and
// how long one inventory query takes. Prints milliseconds per call.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <functional>

#include "control/command_runner_win.h"
#include "control/inventory.h"
#include "control/wmi_win.h"

namespace {

void measure(const char* what, int times, const std::function<void()>& launch) {
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < times; ++i) launch();
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  std::printf("%-40s %4d calls  %8.1f ms each\n", what, times, ms / times);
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

  WinWmiClient wmi;
  std::size_t processes = 0, services = 0;
  measure("getCurrProcess", times, [&] { processes = getCurrProcess(wmi).list.size(); });
  measure("getCurrService", times, [&] { services = getCurrService(wmi).list.size(); });
  measure("isRunningProcess", times, [&] { (void)isRunningProcess(wmi, "explorer.exe"); });
  std::printf("(%zu processes, %zu services)\n", processes, services);
  return 0;
}

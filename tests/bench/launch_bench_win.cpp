// How long one launch through the runner takes: cmd.exe waited for, with
// and without its output collected, and a net-stop-shaped command line, by
// the system folder's full path; a start with the user's rights, under the
// desktop shell (finding it included); and how long one inventory query
// takes. Prints milliseconds per call.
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
  // Under Wine the desktop's explorer.exe comes with the first use of the
  // screen, as it does for the program's tray.
  if (HDC screen = ::GetDC(nullptr)) ::ReleaseDC(nullptr, screen);
  WinCommandRunner runner;
  const int times = 20;
  const std::string cmd = runner.systemTools().path("cmd.exe");
  measure("execCommandRun cmd.exe /C exit", times, [&] { (void)runner.execCommandRun(cmd, {"/C", "exit /b 0"}); });
  measure("execCommandOutput cmd.exe /C echo", times, [&] {
    (void)runner.execCommandOutput(cmd, {"/C", "echo measured"});
  });
  const CommandArguments hostile = *interpreterCommand({"rem"}, "a \"b\" & %PATH% | c");
  measure("execCommandRun cmd.exe with a literal", times, [&] { (void)runner.execCommandRun(cmd, hostile); });
  measure("execCommandStart cmd.exe /C exit", times, [&] { (void)runner.execCommandStart(cmd, {"/C", "exit /b 0"}); });
  Error userStart;
  measure("execCommandStartAsUser cmd.exe /C exit", times, [&] {
    if (Error e = runner.execCommandStartAsUser(cmd, {"/C", "exit /b 0"})) userStart = e;
  });
  if (userStart) std::printf("  (a start with the user's rights failed: %s)\n", userStart.text().c_str());

  WinWmiClient wmi;
  std::size_t processes = 0, services = 0;
  measure("getCurrProcess", times, [&] { processes = getCurrProcess(wmi).list.size(); });
  measure("getCurrService", times, [&] { services = getCurrService(wmi).list.size(); });
  measure("isRunningProcess", times, [&] { (void)isRunningProcess(wmi, "explorer.exe"); });
  std::printf("(%zu processes, %zu services)\n", processes, services);
  return 0;
}

#include "app/autostart.h"

#include <mutex>

#include "context/app_context.h"
#include "context/notify.h"
#include "control/command_runner.h"
#include "data/file_system.h"

bool isSchtasksStartUp(CommandRunner& runner) {
  // /D: no AutoRun command of the registry runs before the query.
  const CommandOutput out =
      runner.execCommandOutput("cmd.exe", {"/D", "/C", std::string("schtasks.exe /Query|findstr ") + kStartUpTaskName});
  return out.output.find(kStartUpTaskName) != std::string::npos;
}

Error setSchtasksStartUp(CommandRunner& runner, const std::string& exePath) {
  // schtasks reads the /tr value as a command line of its own, program then
  // arguments: unquoted, a folder with a blank would end the program there.
  return runner
      .execCommandRun("schtasks.exe", {"/Create", "/f", "/ru", "administrators", "/tn", kStartUpTaskName, "/sc",
                                       "ONLOGON", "/tr", "\"" + exePath + "\"", "/rL", "HIGHEST"})
      .error;
}

Error removeSchtasksStartUp(CommandRunner& runner) {
  return runner.execCommandRun("schtasks.exe", {"/delete", "/F", "/tn", kStartUpTaskName}).error;
}

std::string startUpExecutablePath(AppContext& ctx) { return ctx.fs.join(ctx.exeDir, ctx.exeName); }

namespace {

// A switch from the page and the renewal at start-up may meet; one at a time,
// the later one decides whether the task is there.
std::mutex& taskChanges() {
  static std::mutex lock;
  return lock;
}

}  // namespace

void renewSchtasksStartUp(AppContext& ctx) {
  const std::lock_guard<std::mutex> lock(taskChanges());
  // Read again here: the page may have switched BootRun off since start-up.
  if (ctx.settingsCopy().BootRun) (void)setSchtasksStartUp(ctx.commands, startUpExecutablePath(ctx));
}

void applyBootRun(AppContext& ctx, bool on) {
  const std::lock_guard<std::mutex> lock(taskChanges());
  CommandRunner& runner = ctx.commands;
  if (on) {
    // Made anew so that the task runs the executable where it is now.
    if (isSchtasksStartUp(runner)) (void)removeSchtasksStartUp(runner);
    (void)setSchtasksStartUp(runner, startUpExecutablePath(ctx));
    if (isSchtasksStartUp(runner)) toastMessage(ctx, "설정 완료", "윈도 시작시 자동실행을 설정하였습니다.");
    return;
  }
  if (isSchtasksStartUp(runner)) {
    (void)removeSchtasksStartUp(runner);
    if (!isSchtasksStartUp(runner)) {
      toastMessage(ctx, "설정 완료",
                   "윈도 시작시 자동실행 설정을 해제하였습니다. 이제 윈도시작시 하로비가 자동실행 되지 않습니다.");
    }
  }
}

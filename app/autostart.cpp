#include "app/autostart.h"

#include "context/app_context.h"
#include "context/notify.h"
#include "control/command_runner.h"
#include "data/file_system.h"

bool isSchtasksStartUp(CommandRunner& runner) {
  const CommandOutput out =
      runner.execCommandOutput("cmd.exe", {"/C", std::string("schtasks.exe /Query|findstr ") + kStartUpTaskName});
  return out.output.find(kStartUpTaskName) != std::string::npos;
}

Error setSchtasksStartUp(CommandRunner& runner, const std::string& exePath) {
  return runner.execCommandRun("schtasks.exe", {"/Create", "/f", "/ru", "administrators", "/tn", kStartUpTaskName,
                                                "/sc", "ONLOGON", "/tr", exePath, "/rL", "HIGHEST"});
}

Error removeSchtasksStartUp(CommandRunner& runner) {
  return runner.execCommandRun("schtasks.exe", {"/delete", "/F", "/tn", kStartUpTaskName});
}

std::string startUpExecutablePath(AppContext& ctx) { return ctx.fs.join(ctx.exeDir, ctx.exeName); }

void applyBootRun(AppContext& ctx, bool on) {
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

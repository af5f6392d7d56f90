#include "app/autostart.h"

#include <mutex>

#include "base/ascii.h"
#include "context/app_context.h"
#include "context/notify.h"
#include "data/file_system.h"

bool isSchtasksStartUp(TaskScheduler& tasks) { return tasks.hasTask(kStartUpTaskName); }

Error setSchtasksStartUp(TaskScheduler& tasks, const std::string& exePath) {
  const std::string definition = startUpTaskDefinition(exePath);
  const Error replaced = tasks.registerTask(kStartUpTaskName, definition);
  if (!replaced.failed() || !tasks.hasTask(kStartUpTaskName)) return replaced;
  // A task that the scheduler will not update in place (one of an older
  // form, with another principal) goes first, and the new one is made.
  if (Error e = tasks.deleteTask(kStartUpTaskName)) return e;
  return tasks.registerTask(kStartUpTaskName, definition);
}

Error removeSchtasksStartUp(TaskScheduler& tasks) { return tasks.deleteTask(kStartUpTaskName); }

std::string startUpExecutablePath(AppContext& ctx) { return ctx.fs.join(ctx.exeDir, ctx.exeName); }

namespace {

// A switch from the page and the renewal at start-up may meet; one at a time,
// the later one decides whether the task is there.
std::mutex& taskChanges() {
  static std::mutex lock;
  return lock;
}

}  // namespace

void renewSchtasksStartUp(AppContext& ctx, TaskScheduler& tasks) {
  const std::lock_guard<std::mutex> lock(taskChanges());
  // Read again here: the page may have switched BootRun off since start-up.
  if (ctx.settingsCopy().BootRun) (void)setSchtasksStartUp(tasks, startUpExecutablePath(ctx));
}

void removeSchtasksStartUpInto(AppContext& ctx, TaskScheduler& tasks, bool bootRunWasOn) {
  const std::lock_guard<std::mutex> lock(taskChanges());
  if (!isSchtasksStartUp(tasks)) return;
  const std::optional<std::string> command = tasks.taskCommand(kStartUpTaskName);
  // Windows' paths ignore letter case, and take either separator.
  const auto sameFolder = [&](std::string dir) {
    std::string mine = ctx.exeDir;
    for (std::string* path : {&dir, &mine}) {
      for (char& c : *path) c = c == '/' ? '\\' : c;
      while (path->size() > 1 && path->back() == '\\') path->pop_back();
    }
    return equalsIgnoringAsciiCase(dir, mine);
  };
  if (command ? !sameFolder(directoryPart(*command)) : !bootRunWasOn) return;
  const Error e = removeSchtasksStartUp(tasks);
  ctx.activity.record(activityEventOf(
      activity::LogonTaskRemoved{e ? std::optional<std::string>(e.text()) : std::nullopt}));
}

void applyBootRun(AppContext& ctx, TaskScheduler& tasks, bool on) {
  const std::lock_guard<std::mutex> lock(taskChanges());
  if (on) {
    // Made anew so that the task runs the executable where it is now.
    (void)setSchtasksStartUp(tasks, startUpExecutablePath(ctx));
    if (isSchtasksStartUp(tasks)) toastMessage(ctx, "설정 완료", "윈도 시작시 자동실행을 설정하였습니다.");
    return;
  }
  if (isSchtasksStartUp(tasks)) {
    (void)removeSchtasksStartUp(tasks);
    if (!isSchtasksStartUp(tasks)) {
      toastMessage(ctx, "설정 완료",
                   "윈도 시작시 자동실행 설정을 해제하였습니다. 이제 윈도시작시 하로비가 자동실행 되지 않습니다.");
    }
  }
}

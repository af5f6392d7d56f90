#include "app/logon_task.h"

#include <mutex>

#include "base/ascii.h"
#include "base/xml_text.h"
#include "context/app_context.h"
#include "context/notice_texts.h"
#include "context/notify.h"
#include "data/file_system.h"

std::string logonTaskDefinition(const std::string& exePath) {
  // No limit on the run (PT0S): the scheduler would otherwise end the
  // program after three days, without its exit routine. The scheduler's
  // defaults also keep a task from starting on battery and end it when the
  // power cord is pulled, and run it at priority 7, below normal with low
  // I/O, which every plug-in it starts would inherit: 4 is a normal
  // program's. Instances run in parallel: the single-instance mutex is the
  // session's, so a second administrator who logs on gets one too.
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n"
      "<Task version=\"1.2\" xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\">\r\n"
      "  <Triggers>\r\n"
      "    <LogonTrigger>\r\n"
      "      <Enabled>true</Enabled>\r\n"
      "      <Delay>";
  xml += kLogonTaskDelay;
  xml +=
      "</Delay>\r\n"
      "    </LogonTrigger>\r\n"
      "  </Triggers>\r\n"
      "  <Principals>\r\n"
      "    <Principal id=\"Author\">\r\n"
      "      <GroupId>";
  xml += kAdministratorsGroupSid;
  xml +=
      "</GroupId>\r\n"
      "      <RunLevel>HighestAvailable</RunLevel>\r\n"
      "    </Principal>\r\n"
      "  </Principals>\r\n"
      "  <Settings>\r\n"
      "    <MultipleInstancesPolicy>Parallel</MultipleInstancesPolicy>\r\n"
      "    <DisallowStartIfOnBatteries>false</DisallowStartIfOnBatteries>\r\n"
      "    <StopIfGoingOnBatteries>false</StopIfGoingOnBatteries>\r\n"
      "    <ExecutionTimeLimit>PT0S</ExecutionTimeLimit>\r\n"
      "    <Priority>4</Priority>\r\n"
      "  </Settings>\r\n"
      "  <Actions Context=\"Author\">\r\n"
      "    <Exec>\r\n"
      "      <Command>";
  // In quotes, as one program even where the path holds a blank.
  xml += xmlText("\"" + exePath + "\"");
  xml +=
      "</Command>\r\n"
      "    </Exec>\r\n"
      "  </Actions>\r\n"
      "</Task>\r\n";
  return xml;
}

bool hasLogonTask(TaskScheduler& tasks) { return tasks.hasTask(kLogonTaskName); }

Error registerLogonTask(TaskScheduler& tasks, const std::string& exePath) {
  const std::string definition = logonTaskDefinition(exePath);
  const Error replaced = tasks.registerTask(kLogonTaskName, definition);
  if (!replaced.failed() || !tasks.hasTask(kLogonTaskName)) return replaced;
  // A task that the scheduler will not update in place (one of an older
  // form, with another principal) goes first, and the new one is made.
  if (Error e = tasks.deleteTask(kLogonTaskName)) return e;
  return tasks.registerTask(kLogonTaskName, definition);
}

Error deleteLogonTask(TaskScheduler& tasks) { return tasks.deleteTask(kLogonTaskName); }

std::string logonTaskProgram(AppContext& ctx) { return ctx.fs.join(ctx.exeDir, ctx.exeName); }

namespace {

// A switch from the page and the renewal at start-up may meet; one at a time,
// the later one decides whether the task is there.
std::mutex& taskChanges() {
  static std::mutex lock;
  return lock;
}

}  // namespace

void renewLogonTask(AppContext& ctx, TaskScheduler& tasks) {
  const std::lock_guard<std::mutex> lock(taskChanges());
  // Read again here: the page may have switched BootRun off since start-up.
  if (ctx.settingsCopy().BootRun) (void)registerLogonTask(tasks, logonTaskProgram(ctx));
}

void removeLogonTaskOfThisFolder(AppContext& ctx, TaskScheduler& tasks, bool bootRunWasOn) {
  const std::lock_guard<std::mutex> lock(taskChanges());
  if (!hasLogonTask(tasks)) return;
  const std::optional<std::string> command = tasks.taskCommand(kLogonTaskName);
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
  const Error e = deleteLogonTask(tasks);
  ctx.activity.record(activityEventOf(
      activity::LogonTaskRemoved{e ? std::optional<std::string>(e.text()) : std::nullopt}));
}

void applyBootRun(AppContext& ctx, TaskScheduler& tasks, bool on) {
  const std::lock_guard<std::mutex> lock(taskChanges());
  if (on) {
    // Made anew so that the task runs the executable where it is now.
    (void)registerLogonTask(tasks, logonTaskProgram(ctx));
    if (hasLogonTask(tasks)) toastMessage(ctx, notice::settingDoneTitle, notice::logonTaskOnText);
    return;
  }
  if (hasLogonTask(tasks)) {
    (void)deleteLogonTask(tasks);
    if (!hasLogonTask(tasks)) {
      toastMessage(ctx, notice::settingDoneTitle, notice::logonTaskOffText);
    }
  }
}

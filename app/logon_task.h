#pragma once

// Start at logon: the scheduled task BARAMSOL_ZOBRIN, its definition, the
// Task Scheduler that keeps it, and what the BootRun setting does with it.

#include <optional>
#include <string>

#include "base/error.h"

struct AppContext;

constexpr const char* kLogonTaskName = "BARAMSOL_ZOBRIN";
// The built-in Administrators group by its well-known SID: its name is
// spelt otherwise in other languages of Windows.
constexpr const char* kAdministratorsGroupSid = "S-1-5-32-544";
// After the logon, so that the desktop is up before the program opens its
// page and its icon.
constexpr const char* kLogonTaskDelay = "PT30S";

// The task definition (the Task Scheduler's XML, here as UTF-8 text) that
// runs `exePath` at the logon of any user, with the highest rights that
// user has, at a normal program's priority, for as long as it runs, on
// battery as on mains power, once for each user who logs on.
std::string logonTaskDefinition(const std::string& exePath);

// The Task Scheduler's root folder.
class TaskScheduler {
 public:
  virtual ~TaskScheduler() = default;
  // True when a task of that name is registered; false also when the
  // scheduler cannot be asked.
  virtual bool hasTask(const std::string& name) = 0;
  // Registers the definition under the name, in place of a task of that
  // name.
  virtual Error registerTask(const std::string& name, const std::string& definition) = 0;
  virtual Error deleteTask(const std::string& name) = 0;
  // The program that the task's action runs; none when there is no such
  // task, or its action cannot be read.
  virtual std::optional<std::string> taskCommand(const std::string& name) = 0;
};

// The Task Scheduler through its COM interface (logon_task_win.cpp, the
// Windows build only).
class WinTaskScheduler final : public TaskScheduler {
 public:
  bool hasTask(const std::string& name) override;
  Error registerTask(const std::string& name, const std::string& definition) override;
  Error deleteTask(const std::string& name) override;
  std::optional<std::string> taskCommand(const std::string& name) override;
};

struct ITaskFolder;

// Registers the definition in the folder (created or updated) to run as its
// principal says: the group it names, for whichever member logs on, with
// no account or password of its own (logon_task_win.cpp).
Error registerTaskIn(ITaskFolder& folder, const std::string& name, const std::string& definition);

// True when the Task Scheduler has the task; a scheduler that cannot be
// asked reads as no task.
bool hasLogonTask(TaskScheduler& tasks);

// Creates or replaces the task that runs `exePath` at logon, elevated.
Error registerLogonTask(TaskScheduler& tasks, const std::string& exePath);

Error deleteLogonTask(TaskScheduler& tasks);

// The program the task runs: the executable at its present location.
std::string logonTaskProgram(AppContext& ctx);

// While BootRun is on, makes the task anew for the executable's present
// location and in the present form: one made by an earlier version may run
// a path cut at a blank, or end the program after three days. Silent; a
// failing scheduler leaves things as they were.
void renewLogonTask(AppContext& ctx, TaskScheduler& tasks);

// Removes the logon task when it runs a program of the executable's folder
// (one that programs without administrator rights can change). Where the
// task's program cannot be read, the task goes when this folder's settings
// had it kept (`bootRunWasOn`).
void removeLogonTaskOfThisFolder(AppContext& ctx, TaskScheduler& tasks, bool bootRunWasOn);

// Follows a switch of BootRun: on replaces the task, off removes it; the
// user is told when the task then is (or is no longer) there.
void applyBootRun(AppContext& ctx, TaskScheduler& tasks, bool on);

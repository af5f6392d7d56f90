#pragma once

// Start at logon through the scheduled task BARAMSOL_ZOBRIN (startup_task.h).

#include <string>

#include "app/startup_task.h"
#include "base/error.h"

struct AppContext;

// True when the task scheduler has the task; a scheduler that cannot be
// asked reads as no task.
bool isSchtasksStartUp(TaskScheduler& tasks);

// Creates or replaces the task that runs `exePath` at logon, elevated.
Error setSchtasksStartUp(TaskScheduler& tasks, const std::string& exePath);

Error removeSchtasksStartUp(TaskScheduler& tasks);

// The task for the executable's present location.
std::string startUpExecutablePath(AppContext& ctx);

// While BootRun is on, makes the task anew for the executable's present
// location and in the present form: one made by an earlier version may run
// a path cut at a blank, or end the program after three days. Silent; a
// failing scheduler leaves things as they were.
void renewSchtasksStartUp(AppContext& ctx, TaskScheduler& tasks);

// Removes the logon task when it runs a program of the executable's folder
// (one that programs without administrator rights can change). Where the
// task's program cannot be read, the task goes when this folder's settings
// had it kept (`bootRunWasOn`).
void removeSchtasksStartUpInto(AppContext& ctx, TaskScheduler& tasks, bool bootRunWasOn);

// Follows a switch of BootRun: on replaces the task, off removes it; the
// user is told when the task then is (or is no longer) there.
void applyBootRun(AppContext& ctx, TaskScheduler& tasks, bool on);

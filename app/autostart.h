#pragma once

// Start at logon through the scheduled task BARAMSOL_ZOBRIN, driven through
// the command runner.

#include <string>

#include "base/error.h"

class CommandRunner;
struct AppContext;

constexpr const char* kStartUpTaskName = "BARAMSOL_ZOBRIN";

// True when the task list names the task anywhere; a failing schtasks.exe
// reads as no task.
bool isSchtasksStartUp(CommandRunner& runner);

// Creates or replaces the task that runs `exePath` at logon, elevated.
Error setSchtasksStartUp(CommandRunner& runner, const std::string& exePath);

Error removeSchtasksStartUp(CommandRunner& runner);

// The task for the executable's present location.
std::string startUpExecutablePath(AppContext& ctx);

// While BootRun is on, makes the task anew (/f) for the executable's present
// location: one made by an earlier version may run a path cut at a blank.
// Silent; a failing schtasks.exe leaves things as they were.
void renewSchtasksStartUp(AppContext& ctx);

// Follows a switch of BootRun: on replaces the task, off removes it; the
// user is told when the task then is (or is no longer) there.
void applyBootRun(AppContext& ctx, bool on);

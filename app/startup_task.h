#pragma once

// The scheduled task that starts the program at logon: its definition, and
// the task scheduler that keeps it.

#include <optional>
#include <string>

#include "base/error.h"

constexpr const char* kStartUpTaskName = "BARAMSOL_ZOBRIN";
// The built-in Administrators group by its well-known SID: its name is
// spelt otherwise in other languages of Windows.
constexpr const char* kAdministratorsGroupSid = "S-1-5-32-544";
// After the logon, so that the desktop is up before the program opens its
// page and its icon.
constexpr const char* kStartUpTaskDelay = "PT30S";

// The task definition (the task scheduler's XML, here as UTF-8 text) that
// runs `exePath` at the logon of any user, with the highest rights that
// user has, at a normal program's priority, for as long as it runs, on
// battery as on mains power, once for each user who logs on.
std::string startUpTaskDefinition(const std::string& exePath);

// The task scheduler's root folder.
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

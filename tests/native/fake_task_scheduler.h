#pragma once

// A task scheduler in memory that records what it is asked.

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "app/logon_task.h"
#include "tests/native/task_xml.h"

class FakeTaskScheduler final : public TaskScheduler {
 public:
  explicit FakeTaskScheduler(std::vector<std::string>* log = nullptr) : log_(log) {}

  std::map<std::string, std::string> tasks;  // name, definition
  bool reachable = true;                     // false: every call fails, as where there is no scheduler
  bool refusesUpdate = false;                // a task of that name cannot be registered over
  bool hidesActions = false;                 // its actions cannot be read back, as under Wine
  std::vector<std::string> steps;            // query, register and delete, in order

  bool hasTask(const std::string& name) override {
    std::lock_guard<std::mutex> lock(mutex_);
    step("query");
    return reachable && tasks.count(name) > 0;
  }
  Error registerTask(const std::string& name, const std::string& definition) override {
    std::lock_guard<std::mutex> lock(mutex_);
    step("register");
    if (!reachable) return Error::of("the task scheduler cannot be reached");
    if (refusesUpdate && tasks.count(name)) return Error::of("register the task " + name + ": 0x80070005");
    tasks[name] = definition;
    return Error::none();
  }
  Error deleteTask(const std::string& name) override {
    std::lock_guard<std::mutex> lock(mutex_);
    step("delete");
    if (!reachable) return Error::of("the task scheduler cannot be reached");
    if (tasks.erase(name) == 0) return Error::of("delete the task " + name + ": 0x80070002");
    refusesUpdate = false;
    return Error::none();
  }
  std::optional<std::string> taskCommand(const std::string& name) override {
    std::lock_guard<std::mutex> lock(mutex_);
    step("read");
    if (!reachable || hidesActions || !tasks.count(name)) return std::nullopt;
    std::optional<std::string> command = taskElement(tasks[name], "Actions/Exec/Command");
    if (command && command->size() >= 2 && command->front() == '"' && command->back() == '"') {
      command = command->substr(1, command->size() - 2);
    }
    return command;
  }

 private:
  void step(const std::string& what) {
    steps.push_back(what);
    if (log_) log_->push_back("task scheduler " + what);
  }
  std::mutex mutex_;
  std::vector<std::string>* log_;
};

#pragma once

// Recording stand-ins for the command runner and the notifier.

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "app/notify.h"
#include "control/command_runner.h"
#include "watch/window_titles.h"

struct RunnerCall {
  std::string kind;  // run, start or output
  std::string program;
  CommandArguments args;
  // What Windows would be given.
  std::string commandLine() const { return buildCommandLine(program, args); }
};

class FakeRunner final : public CommandRunner {
 public:
  explicit FakeRunner(std::vector<std::string>* log = nullptr) : log_(log) {}

  // Decides each call's outcome; by default every program runs and exits 0.
  std::function<CommandOutput(const RunnerCall&)> respond = [](const RunnerCall&) { return CommandOutput{}; };

  std::vector<RunnerCall> calls() {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
  }

  Error execCommandRun(const std::string& program, const CommandArguments& args) override {
    return record({"run", program, args}).error;
  }
  Error execCommandStart(const std::string& program, const CommandArguments& args) override {
    return record({"start", program, args}).error;
  }
  CommandOutput execCommandOutput(const std::string& program, const CommandArguments& args) override {
    return record({"output", program, args});
  }

 private:
  CommandOutput record(RunnerCall call) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (log_) log_->push_back(call.kind + " " + call.commandLine());
    calls_.push_back(call);
    return respond(call);
  }

  std::mutex mutex_;
  std::vector<RunnerCall> calls_;
  std::vector<std::string>* log_;
};

class FakeNotifier final : public Notifier {
 public:
  explicit FakeNotifier(std::vector<std::string>* log = nullptr) : log_(log) {}

  Error toastError;  // set to make the toast service fail
  std::vector<Notification> toasts;
  std::vector<std::string> toastXmls;
  std::vector<Notification> balloons;

  Error showToast(const Notification& n, const std::string& xml) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (log_) log_->push_back("toast " + n.title);
    toasts.push_back(n);
    toastXmls.push_back(xml);
    return toastError;
  }
  void showBalloon(const Notification& n) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (log_) log_->push_back("balloon " + n.title);
    balloons.push_back(n);
  }

 private:
  std::mutex mutex_;  // the console's tasks notify from many threads
  std::vector<std::string>* log_;
};

// Window captions that the test sets; a handle it did not set names no window.
class FakeWindowTitles final : public WindowTitles {
 public:
  std::map<std::uint64_t, std::string> titles;
  std::vector<std::uint64_t> reads;

  std::string windowTitle(std::uint64_t handle) override {
    std::lock_guard<std::mutex> lock(mutex_);
    reads.push_back(handle);
    const auto found = titles.find(handle);
    return found == titles.end() ? std::string() : found->second;
  }

 private:
  std::mutex mutex_;
};

#pragma once

// Recording stand-ins for the command runner, the desktop shell and the
// notifier.

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "context/desktop_shell.h"
#include "context/notify.h"
#include "control/command_runner.h"
#include "watch/window_events.h"
#include "watch/window_list.h"
#include "watch/window_titles.h"

struct RunnerCall {
  std::string kind;  // run, start, user (a start with the user's rights) or output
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

  // The system folder and session of a Windows in its usual place.
  SystemTools tools{R"(C:\Windows\system32)", 1};

  std::vector<RunnerCall> calls() {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
  }

  // Which full paths name a program file; by default every one does.
  std::function<bool(const std::string&)> isFile = [](const std::string&) { return true; };

  const SystemTools& systemTools() const override { return tools; }
  bool isProgramFile(const std::string& path) override { return isFile(path); }

  CommandExit execCommandRun(const std::string& program, const CommandArguments& args) override {
    CommandOutput out = record({"run", program, args});
    return {out.error, out.exitCode};
  }
  Error execCommandStart(const std::string& program, const CommandArguments& args) override {
    return record({"start", program, args}).error;
  }
  Error execCommandStartAsUser(const std::string& program, const CommandArguments& args) override {
    return record({"user", program, args}).error;
  }
  CommandOutput execCommandOutput(const std::string& program, const CommandArguments& args) override {
    return record({"output", program, args});
  }

 private:
  CommandOutput record(RunnerCall call) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (log_) log_->push_back(call.kind + " " + call.commandLine());
    calls_.push_back(call);
    CommandOutput out = respond(call);
    // A program that ran with no error set exited 0.
    if (!out.error && !out.exitCode && call.kind != "start") out.exitCode = 0;
    return out;
  }

  std::mutex mutex_;
  std::vector<RunnerCall> calls_;
  std::vector<std::string>* log_;
};

// Notes each address it is asked to open, in the shared log too when given
// one.
class FakeDesktopShell final : public DesktopShell {
 public:
  explicit FakeDesktopShell(std::vector<std::string>* log = nullptr) : log_(log) {}

  Error error;      // set to make the shell fail
  int refusals = 0;  // so many calls fail first, as before Explorer has its desktop
  std::vector<std::string> opened;

  // The addresses so far, while another thread may still open one.
  std::vector<std::string> openedSoFar() {
    std::lock_guard<std::mutex> lock(mutex_);
    return opened;
  }

  Error open(const std::string& address) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (log_) log_->push_back("shell " + address);
    opened.push_back(address);
    if (refusals > 0) {
      --refusals;
      return Error::of("find the desktop window: 0x80004005");
    }
    return error;
  }

 private:
  std::mutex mutex_;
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

// The system's windows and processes as the test sets them.
class FakeWindowList final : public WindowList {
 public:
  struct Process {
    std::uint64_t startTime = 1;
    std::string image;
  };

  // Running processes by id, and the visible top-level windows with a title.
  void setProcess(std::uint32_t id, Process p) {
    std::lock_guard<std::mutex> lock(mutex_);
    processes_[id] = std::move(p);
  }
  void endProcess(std::uint32_t id) {
    std::lock_guard<std::mutex> lock(mutex_);
    processes_.erase(id);
    std::erase_if(windows_, [&](const TopWindow& w) { return w.processId == id; });
  }
  void setWindows(std::vector<TopWindow> windows) {
    std::lock_guard<std::mutex> lock(mutex_);
    windows_ = std::move(windows);
  }
  void addWindow(TopWindow window) {
    std::lock_guard<std::mutex> lock(mutex_);
    windows_.push_back(window);
  }
  void removeWindow(std::uint64_t handle) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::erase_if(windows_, [&](const TopWindow& w) { return w.handle == handle; });
  }
  int imageLooks() {
    std::lock_guard<std::mutex> lock(mutex_);
    return imageLooks_;
  }
  int startLooks() {
    std::lock_guard<std::mutex> lock(mutex_);
    return startLooks_;
  }

  std::vector<TopWindow> visibleTopWindows(std::size_t& lookedAt) override {
    std::lock_guard<std::mutex> lock(mutex_);
    lookedAt = windows_.size() + otherWindows_;
    return windows_;
  }
  // Windows that the system enumerates besides the listed ones.
  void setOtherWindows(std::size_t count) {
    std::lock_guard<std::mutex> lock(mutex_);
    otherWindows_ = count;
  }
  void setCaptioned(std::uint64_t handle, bool captioned) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (TopWindow& w : windows_) {
      if (w.handle == handle) w.captioned = captioned;
    }
  }
  std::optional<std::uint64_t> processStartTime(std::uint32_t id) override {
    std::lock_guard<std::mutex> lock(mutex_);
    ++startLooks_;
    const auto found = processes_.find(id);
    if (found == processes_.end()) return std::nullopt;
    return found->second.startTime;
  }
  std::optional<std::string> processImagePath(std::uint32_t id) override {
    std::lock_guard<std::mutex> lock(mutex_);
    ++imageLooks_;
    const auto found = processes_.find(id);
    if (found == processes_.end()) return std::nullopt;
    return found->second.image;
  }

 private:
  std::mutex mutex_;
  std::map<std::uint32_t, Process> processes_;
  std::vector<TopWindow> windows_;
  std::size_t otherWindows_ = 0;
  int imageLooks_ = 0;
  int startLooks_ = 0;
};

// A source of window changes that the test fires by hand.
class FakeWindowEvents final : public WindowEvents {
 public:
  Error startError;
  std::function<void(const WindowEvent&)> onEvent;

  Error start(std::function<void(const WindowEvent&)> handler) override {
    onEvent = std::move(handler);
    return startError;
  }
  void fire(const WindowEvent& event) {
    if (onEvent) onEvent(event);
  }
};

#pragma once

// Choosing the process that a plug-in is started under. The program runs
// elevated; a plug-in that it started itself would too. Started as a child
// of the desktop shell of the program's own session, it takes the shell's
// token instead: the rights its user has when the plug-in starts at logon.
// That holds only for a shell that runs with the user's own rights, so a
// shell that is elevated, or whose rights cannot be read, is never taken.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// The start of every outcome of a plug-in start that found no parent.
inline constexpr const char* kUserStartRefused = "사용자 권한으로 시작하지 못함: ";

// One desktop shell process that was found.
struct ShellCandidate {
  enum class Rights { user, elevated, unknown };

  std::uint32_t processId = 0;
  std::uint32_t sessionId = 0;
  Rights rights = Rights::unknown;
  std::string rightsError;   // why its rights are unknown
  bool shellWindow = false;  // it owns the desktop's shell window
  // The opened process, kept open from the check of its token to the start
  // under it, so that its id cannot pass to another process meanwhile.
  // Empty in tests.
  std::shared_ptr<void> process;
};

// Lists the shell processes that are there now: the owner of the shell
// window and every explorer.exe, each with its session and rights.
class ShellProcesses {
 public:
  virtual ~ShellProcesses() = default;
  virtual std::vector<ShellCandidate> list() = 0;
  // The program's own session.
  virtual std::uint32_t ownSession() = 0;
};

struct ParentChoice {
  std::optional<ShellCandidate> parent;
  std::string reason;  // when there is none: why, in the user's words
  // Whether asking again later may find one: nothing of this session was
  // there at all.
  bool noneInSession = false;
};

// The shell of the session that runs with the user's rights: the shell
// window's owner first, then the other candidates in their order.
ParentChoice chooseShellParent(const std::vector<ShellCandidate>& candidates, std::uint32_t ownSession);

// How long a start waits for a shell that is not there yet.
struct ParentPatience {
  std::chrono::milliseconds within{5000};
  std::chrono::milliseconds every{250};
  // Starts this soon after a wait in vain ask only once.
  std::chrono::milliseconds quietAfterFailure{30000};
  std::function<std::chrono::steady_clock::time_point()> now = [] { return std::chrono::steady_clock::now(); };
  std::function<void(std::chrono::milliseconds)> pause = [](std::chrono::milliseconds d) {
    std::this_thread::sleep_for(d);
  };
};

// Asks for a parent, waiting a while for a shell that is not there yet
// (right after logon Explorer may still be on its way). A wait that ended
// without one is not repeated for the starts that follow soon after: they
// ask once, so a start of many programs waits once. Any thread.
class ShellParentFinder {
 public:
  using Patience = ParentPatience;

  explicit ShellParentFinder(ShellProcesses& shells, Patience patience = {})
      : shells_(shells), patience_(std::move(patience)) {}

  ParentChoice find();

 private:
  ShellProcesses& shells_;
  Patience patience_;
  std::mutex mutex_;
  std::optional<std::chrono::steady_clock::time_point> failedAt_;
};

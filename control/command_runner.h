#pragma once

// The launchers of outside programs. Every program runs hidden and with no
// time limit.
//
// Two kinds of rights: the system's tools and the uninstallers run with this
// program's own (administrator) rights, which they need, working in the
// system folder, with the null device as their standard input. A catalogued
// plug-in runs with the rights of the desktop's user (execCommandStartAsUser),
// working in its own folder.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "base/error.h"
#include "control/command_line.h"

struct CommandOutput {
  CommandOutput() = default;
  CommandOutput(std::string written, Error failure, std::optional<std::uint32_t> code = std::nullopt)
      : output(std::move(written)), error(std::move(failure)), exitCode(code) {}

  std::string output;  // standard output and error together, as written, raw bytes
  Error error;
  std::optional<std::uint32_t> exitCode;  // once the program ended
};

// The end of a program that was waited for.
struct CommandExit {
  Error error;                            // it could not start or be waited for, or its exit code is not 0
  std::optional<std::uint32_t> exitCode;  // once it ended
  explicit operator bool() const { return error.failed(); }
};

// What the commands of the system's tools are written with.
struct SystemTools {
  // The system folder (GetSystemDirectoryW): every tool is run by its full
  // path from there, so that no file of the same name elsewhere, beside the
  // program or in a working folder, can stand in for it.
  std::string folder;
  // The program's own session, so that taskkill ends the processes of this
  // session only; none where the system's taskkill has no such filter.
  std::optional<std::uint32_t> session;

  // The full path of one of the system's programs, "cmd.exe" say.
  std::string path(const std::string& program) const {
    return folder.empty() || folder.back() == '\\' ? folder + program : folder + "\\" + program;
  }
};

class CommandRunner {
 public:
  virtual ~CommandRunner() = default;

  virtual const SystemTools& systemTools() const = 0;

  // True when the full path names a file (not a folder) that a start could
  // run: what a stored command line's program is checked against.
  virtual bool isProgramFile(const std::string& path) = 0;

  // Waits for the end; an error when the program cannot start or exits
  // with a code other than 0.
  virtual CommandExit execCommandRun(const std::string& program, const CommandArguments& args) = 0;

  // Returns once the program runs; nothing of it is kept. With this
  // program's rights.
  virtual Error execCommandStart(const std::string& program, const CommandArguments& args) = 0;

  // Starts a catalogued plug-in with the rights of the user of this session
  // (as a child of the session's desktop shell, see control/shell_parent.h),
  // in the program's own folder and with no standard handles of ours.
  // Returns once it runs. Where no shell with the user's rights is there,
  // even after a short wait, nothing starts, and the error, which begins
  // with kUserStartRefused, says why: it never starts with this program's
  // rights in its place.
  virtual Error execCommandStartAsUser(const std::string& program, const CommandArguments& args) = 0;

  // Waits for the end and returns what the program wrote, also with an
  // error, and its exit code.
  virtual CommandOutput execCommandOutput(const std::string& program, const CommandArguments& args) = 0;
};

#pragma once

// The three launchers of outside programs. Every program runs hidden, with
// the null device as its standard input, the program's environment and
// working directory, and no time limit.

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

class CommandRunner {
 public:
  virtual ~CommandRunner() = default;

  // Waits for the end; an error when the program cannot start or exits
  // with a code other than 0.
  virtual CommandExit execCommandRun(const std::string& program, const CommandArguments& args) = 0;

  // Returns once the program runs; nothing of it is kept.
  virtual Error execCommandStart(const std::string& program, const CommandArguments& args) = 0;

  // Waits for the end and returns what the program wrote, also with an
  // error, and its exit code.
  virtual CommandOutput execCommandOutput(const std::string& program, const CommandArguments& args) = 0;
};

#pragma once

#include "control/command_runner.h"

// The launchers over CreateProcessW.
class WinCommandRunner final : public CommandRunner {
 public:
  CommandExit execCommandRun(const std::string& program, const CommandArguments& args) override;
  Error execCommandStart(const std::string& program, const CommandArguments& args) override;
  CommandOutput execCommandOutput(const std::string& program, const CommandArguments& args) override;
};

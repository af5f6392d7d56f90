#pragma once

#include <memory>

#include "control/command_runner.h"
#include "control/shell_parent.h"

// The launchers over CreateProcessW. The system's tools and uninstallers
// start with this program's rights, in the system folder; plug-ins under
// the session's desktop shell, found by `shells` (Windows' own by default).
class WinCommandRunner final : public CommandRunner {
 public:
  WinCommandRunner();
  explicit WinCommandRunner(ShellProcesses& shells, ShellParentFinder::Patience patience = {});

  const SystemTools& systemTools() const override { return tools_; }
  bool isProgramFile(const std::string& path) override;
  CommandExit execCommandRun(const std::string& program, const CommandArguments& args) override;
  Error execCommandStart(const std::string& program, const CommandArguments& args) override;
  Error execCommandStartAsUser(const std::string& program, const CommandArguments& args) override;
  CommandOutput execCommandOutput(const std::string& program, const CommandArguments& args) override;

 private:
  explicit WinCommandRunner(std::unique_ptr<ShellProcesses> shells);

  std::unique_ptr<ShellProcesses> ownShells_;
  ShellParentFinder finder_;
  SystemTools tools_;
};

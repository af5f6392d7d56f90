#pragma once

#include "control/shell_parent.h"

// The desktop shell's processes as Windows knows them: the owner of
// GetShellWindow and every explorer.exe by Toolhelp, each opened to start a
// process under it and to read its token.
class WinShellProcesses final : public ShellProcesses {
 public:
  std::vector<ShellCandidate> list() override;
  std::uint32_t ownSession() override;
};

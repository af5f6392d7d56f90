#pragma once

// The desktop's shell on Windows: Explorer's desktop window, reached through
// the shell windows it registers.

#include "context/desktop_shell.h"

class WinDesktopShell final : public DesktopShell {
 public:
  Error open(const std::string& address) override;
};

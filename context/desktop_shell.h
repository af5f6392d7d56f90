#pragma once

// The desktop's own shell, which runs a request as the user who owns the
// desktop. The program runs elevated: a browser it started itself would run
// with administrator rights, one that the shell starts runs with the user's.

#include <string>

#include "base/error.h"

class DesktopShell {
 public:
  virtual ~DesktopShell() = default;
  // Asks the shell to open the address with its default program; an error
  // when there is no shell to ask or it refuses.
  virtual Error open(const std::string& address) = 0;
};

#pragma once

// The Run value "ZOBRIN" that older versions wrote under the Run key: the
// machine's, in either registry view, or the user's. The program never
// writes one; every start removes what it finds.

#include "base/error.h"

class RunKeyRegistration {
 public:
  virtual ~RunKeyRegistration() = default;
  // True when any of those keys holds a non-empty text value ZOBRIN.
  virtual bool isRegistStartUp() = 0;
  // Deletes the value wherever it is; a failure in one place still clears
  // the others, and is the answer. No value at all is a failure too.
  virtual Error unregistStartUp() = 0;
};

// The registry (run_key_win.cpp, the Windows build only).
class WinRunKeyRegistration final : public RunKeyRegistration {
 public:
  bool isRegistStartUp() override;
  Error unregistStartUp() override;
};

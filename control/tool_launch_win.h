#pragma once

// How a system tool's or an uninstaller's child gets its handles: which it
// is given as its standard ones, and the only ones it inherits.

#include <windows.h>

#include <vector>

struct ToolChildHandles {
  HANDLE input = nullptr;
  HANDLE output = nullptr;
  HANDLE error = nullptr;
  std::vector<HANDLE> inherited;  // each once
};

// Input from the null device `nul`; output and errors to `output`, or to
// the null device when there is none.
ToolChildHandles toolChildHandles(HANDLE nul, HANDLE output);

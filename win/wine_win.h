#pragma once

// Whether the program runs under Wine: its ntdll carries an export of its
// own that Windows' never has (and ntdll always comes from the system, so
// no file of the user's can fake it).

#include <windows.h>

inline bool runsUnderWine() {
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return ntdll && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

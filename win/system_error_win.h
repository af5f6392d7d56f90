#pragma once

// Errors of the Windows API as the program's error results, in the
// system's own words.

#include <windows.h>

#include <string>

#include "base/error.h"

// The system's text for a Win32 error code or an HRESULT, after what failed.
Error win32Error(const std::string& what, DWORD code = ::GetLastError());

// The same for an HRESULT, with its code in hex: many COM and runtime codes
// have no system text, and the code is what one searches for.
Error hresultError(const std::string& step, HRESULT hr);

#pragma once

// Text crosses the Windows API as UTF-16; the program keeps it as UTF-8.

#include <windows.h>

#include <string>
#include <string_view>

#include "data/error.h"

std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view utf16);

// The system's text for a Win32 error code or an HRESULT, after what failed.
Error win32Error(const std::string& what, DWORD code = ::GetLastError());

#pragma once

// Text crosses the Windows API as UTF-16; the program keeps it as UTF-8.

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view utf16);

// The system's text for a Win32 error code or an HRESULT, after what failed.
Error win32Error(const std::string& what, DWORD code = ::GetLastError());

// The same for an HRESULT, with its code in hex: many COM and runtime codes
// have no system text, and the code is what one searches for.
Error hresultError(const std::string& step, HRESULT hr);

// Calls a Win32 function that fills a wide buffer and returns the length,
// growing the buffer until the text fits. Nothing when the call gives 0.
template <class Fill>
std::optional<std::wstring> readWideText(Fill fill) {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (int attempt = 0; attempt < 8; ++attempt) {
    const DWORD n = fill(buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return std::nullopt;
    if (n < buffer.size()) return std::wstring(buffer.data(), n);
    buffer.resize(buffer.size() * 4);
  }
  return std::nullopt;
}

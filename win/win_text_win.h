#pragma once

// Text crosses the Windows API as UTF-16; the program keeps it as UTF-8.

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view utf16);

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

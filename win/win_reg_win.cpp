#include "win/win_reg_win.h"

#include <windows.h>

#include <vector>

#include "win/system_error_win.h"
#include "win/unique_handle_win.h"
#include "win/win_text_win.h"

std::optional<std::wstring> readStringValue(HKEY key, const wchar_t* name) {
  // The value can grow between the two calls; then the size is asked again.
  for (int attempt = 0; attempt < 4; ++attempt) {
    DWORD type = 0;
    DWORD size = 0;
    if (::RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return std::nullopt;
    if (type != REG_SZ && type != REG_EXPAND_SZ) return std::nullopt;
    // Room for an odd last byte, and one more character than asked for, so
    // that the text always ends in zero.
    const DWORD characters = (size + sizeof(wchar_t) - 1) / sizeof(wchar_t);
    std::vector<wchar_t> buffer(characters + 1, L'\0');
    DWORD bytes = characters * sizeof(wchar_t);
    const LSTATUS status =
        ::RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &bytes);
    if (status == ERROR_MORE_DATA) continue;
    if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return std::nullopt;
    return std::wstring(buffer.data());  // up to the first zero
  }
  return std::nullopt;
}

#include "win/win_reg_win.h"

#include <windows.h>

#include <vector>

#include "win/system_error_win.h"
#include "win/unique_handle_win.h"
#include "win/win_text_win.h"

namespace {

constexpr const wchar_t* kRunKey = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr const wchar_t* kRunValue = L"ZOBRIN";

LSTATUS openRunKey(unique_hkey& key) {
  HKEY raw = nullptr;
  const LSTATUS status = ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kRunKey, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, &raw);
  if (status == ERROR_SUCCESS) key.reset(raw);
  return status;
}

}  // namespace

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

bool isRegistStartUp() {
  unique_hkey key;
  if (openRunKey(key) != ERROR_SUCCESS) return false;
  const std::optional<std::wstring> value = readStringValue(key.get(), kRunValue);
  return value && !value->empty();
}

Error unregistStartUp() {
  unique_hkey key;
  if (const LSTATUS status = openRunKey(key); status != ERROR_SUCCESS) {
    return win32Error("open the Run key", static_cast<DWORD>(status));
  }
  if (const LSTATUS status = ::RegDeleteValueW(key.get(), kRunValue); status != ERROR_SUCCESS) {
    return win32Error("delete the Run value", static_cast<DWORD>(status));
  }
  return Error::none();
}

/*
 * Reads and deletes the ZOBRIN value under the machine-wide Run key, opened in the 64-bit registry
 * view with full access. Both functions open the key the same way. If the key cannot be opened,
 * the check reports false and the removal returns an error.
 */
#include "app/win_reg_win.h"

#include <windows.h>

#include <vector>

#include "app/unique_handle_win.h"
#include "app/win_text_win.h"

namespace {

constexpr const wchar_t* kRunKey = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr const wchar_t* kRunValue = L"ZOBRIN";

LSTATUS openRunKey(unique_hkey& key) {
  HKEY raw = nullptr;
  // On failure `key` stays empty and the caller sees the status.
  const LSTATUS status = ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kRunKey, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, &raw);
  if (status == ERROR_SUCCESS) key.reset(raw);
  return status;
}

}  // namespace

bool isRegistStartUp() {
  unique_hkey key;
  if (openRunKey(key) != ERROR_SUCCESS) return false;
  DWORD type = 0;
  DWORD size = 0;
  // The first query passes no buffer and gets only the type and the size in bytes.
  if (::RegQueryValueExW(key.get(), kRunValue, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return false;
  if (type != REG_SZ && type != REG_EXPAND_SZ) return false;
  // One extra zeroed character ends the text even when the stored data has no terminator. Example:
  // 10 bytes give 6 characters, and the last stays zero.
  std::vector<wchar_t> buffer(size / sizeof(wchar_t) + 1, L'\0');
  DWORD bytes = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
  if (::RegQueryValueExW(key.get(), kRunValue, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &bytes) !=
      ERROR_SUCCESS) {
    return false;
  }
  // An empty string counts as not registered.
  return buffer[0] != L'\0';
}

Error unregistStartUp() {
  unique_hkey key;
  if (const LSTATUS status = openRunKey(key); status != ERROR_SUCCESS) {
    return win32Error("open the Run key", static_cast<DWORD>(status));
  }
  // A value that is not there also fails here and comes back as an error.
  if (const LSTATUS status = ::RegDeleteValueW(key.get(), kRunValue); status != ERROR_SUCCESS) {
    return win32Error("delete the Run value", static_cast<DWORD>(status));
  }
  return Error::none();
}

#include <windows.h>

#include <optional>
#include <string>

#include "app/startup_win.h"
#include "win/system_error_win.h"
#include "win/unique_handle_win.h"
#include "win/win_reg_win.h"

// The program never registers itself under the Run key; it only finds and
// removes what an older version left there.

namespace {

constexpr const wchar_t* kRunKey = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr const wchar_t* kRunValue = L"ZOBRIN";

LSTATUS openRunKey(unique_hkey& key) {
  return ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kRunKey, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, out(key));
}

}  // namespace

bool WinRunKeyRegistration::isRegistStartUp() {
  unique_hkey key;
  if (openRunKey(key) != ERROR_SUCCESS) return false;
  const std::optional<std::wstring> value = readStringValue(key.get(), kRunValue);
  return value && !value->empty();
}

Error WinRunKeyRegistration::unregistStartUp() {
  unique_hkey key;
  if (const LSTATUS status = openRunKey(key); status != ERROR_SUCCESS) {
    return win32Error("open the Run key", static_cast<DWORD>(status));
  }
  if (const LSTATUS status = ::RegDeleteValueW(key.get(), kRunValue); status != ERROR_SUCCESS) {
    return win32Error("delete the Run value", static_cast<DWORD>(status));
  }
  return Error::none();
}

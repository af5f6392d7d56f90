#include <windows.h>

#include <optional>
#include <string>

#include "app/run_key.h"
#include "win/system_error_win.h"
#include "win/unique_handle_win.h"
#include "win/win_reg_win.h"

// The program never registers itself under a Run key; it only finds and
// removes what an older version, or an older installer, left there.

namespace {

constexpr const wchar_t* kRunKey = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr const wchar_t* kRunValue = L"ZOBRIN";

// Where the value may be: the machine's key as 64-bit programs see it and as
// 32-bit ones do (a 32-bit installer writes there), and the user's.
struct RunKeyPlace {
  HKEY root;
  REGSAM view;
  const char* name;
};
const RunKeyPlace kPlaces[] = {
    {HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY, "HKLM"},
    {HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, "HKLM (32-bit)"},
    {HKEY_CURRENT_USER, 0, "HKCU"},
};

LSTATUS openRunKey(const RunKeyPlace& place, REGSAM access, unique_hkey& key) {
  return ::RegOpenKeyExW(place.root, kRunKey, 0, access | place.view, out(key));
}

}  // namespace

bool WinRunKeyRegistration::isRegistStartUp() {
  for (const RunKeyPlace& place : kPlaces) {
    unique_hkey key;
    if (openRunKey(place, KEY_READ, key) != ERROR_SUCCESS) continue;
    const std::optional<std::wstring> value = readStringValue(key.get(), kRunValue);
    if (value && !value->empty()) return true;
  }
  return false;
}

Error WinRunKeyRegistration::unregistStartUp() {
  bool removed = false;
  Error failure;
  for (const RunKeyPlace& place : kPlaces) {
    unique_hkey key;
    if (openRunKey(place, KEY_QUERY_VALUE | KEY_SET_VALUE, key) != ERROR_SUCCESS) continue;
    if (::RegQueryValueExW(key.get(), kRunValue, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) continue;
    if (const LSTATUS status = ::RegDeleteValueW(key.get(), kRunValue); status != ERROR_SUCCESS) {
      // The other places are still cleared.
      failure = win32Error(std::string("delete the Run value under ") + place.name, static_cast<DWORD>(status));
      continue;
    }
    removed = true;
  }
  if (failure.failed()) return failure;
  if (!removed) return Error::of("no Run value to delete");
  return Error::none();
}

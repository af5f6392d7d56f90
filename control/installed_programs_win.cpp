/*
 * Reads the uninstall entries from the machine-wide registry key. getUninstallList opens the key
 * and sizes a name buffer. It then lists the subkey names by index until the registry reports no
 * more items. Only after that does it open each subkey through getUninstallDetail to read its
 * three text values. A failure to open, query or list the key yields an empty list with the error.
 * A subkey that cannot be opened later keeps empty values and does not fail the list.
 */
#include "control/installed_programs_win.h"

#include <windows.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "win/system_error_win.h"
#include "win/unique_handle_win.h"
#include "win/win_reg_win.h"
#include "win/win_text_win.h"

namespace {

constexpr const wchar_t* kUninstallKey = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

LSTATUS openForReading(const std::wstring& path, unique_hkey& key) {
  return ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, out(key));
}

std::string textValue(HKEY key, const wchar_t* name) {
  const std::optional<std::wstring> value = readStringValue(key, name);
  // A value that readStringValue cannot give becomes an empty string, so a subkey missing
  // DisplayName still yields a record.
  return value ? narrow(*value) : std::string();
}

}  // namespace

UninstallDetail getUninstallDetail(const std::string& subkey) {
  unique_hkey key;
  // The subkey is opened by its full path below HKLM. An open failure returns a detail whose
  // fields are all empty.
  if (openForReading(std::wstring(kUninstallKey) + L"\\" + widen(subkey), key) != ERROR_SUCCESS) return {};
  UninstallDetail detail;
  detail.DisplayName = textValue(key.get(), L"DisplayName");
  detail.InstallLocation = textValue(key.get(), L"InstallLocation");
  detail.UninstallString = textValue(key.get(), L"UninstallString");
  return detail;
}

UninstallList getUninstallList() {
  unique_hkey key;
  if (const LSTATUS status = openForReading(kUninstallKey, key); status != ERROR_SUCCESS) {
    return {{}, win32Error("open the Uninstall key", static_cast<DWORD>(status))};
  }
  // RegQueryInfoKeyW reports the longest subkey name in characters, without its terminating null.
  DWORD longestName = 0;
  if (const LSTATUS status = ::RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, nullptr, &longestName, nullptr,
                                                nullptr, nullptr, nullptr, nullptr, nullptr);
      status != ERROR_SUCCESS) {
    return {{}, win32Error("read the Uninstall key", static_cast<DWORD>(status))};
  }

  UninstallList result;
  // Key names are at most 255 characters; the longest name is only a hint.
  std::vector<wchar_t> name(std::max<DWORD>(longestName, 255) + 1);
  for (DWORD index = 0;; ++index) {
    // RegEnumKeyExW takes the buffer size in and writes the name's length out, so the length is
    // reset on each pass. For example, after a 38-character name, the next call still offers the
    // full buffer of 256.
    DWORD length = static_cast<DWORD>(name.size());
    const LSTATUS status = ::RegEnumKeyExW(key.get(), index, name.data(), &length, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_NO_MORE_ITEMS) break;
    if (status != ERROR_SUCCESS) return {{}, win32Error("list the Uninstall key", static_cast<DWORD>(status))};
    // The name is narrowed using the returned length, not by searching for the terminator. The
    // three other fields are filled in by the second pass.
    result.list.push_back({narrow(std::wstring_view(name.data(), length)), "", "", ""});
  }
  // Each subkey is opened again by name. One that has vanished since it was listed keeps empty
  // values.
  for (uninstRegistData& program : result.list) {
    UninstallDetail detail = getUninstallDetail(program.GUID);
    program.DisplayName = std::move(detail.DisplayName);
    program.InstallLocation = std::move(detail.InstallLocation);
    program.UninstallString = std::move(detail.UninstallString);
  }
  return result;
}

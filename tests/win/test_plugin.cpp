// Stands in for a plug-in program: appends the arguments that it received,
// as one JSON list per line, to the file named by ZOBRIN_PLUGIN_LOG, and
// where ZOBRIN_PLUGIN_PARENT_LOG names a file, writes there who started it
// and where ({"pid":N,"parent":N,"parentExe":"explorer.exe","cwd":"..."},
// by Toolhelp); then runs until it is ended.
#include "tests/win/argv_json.h"
// Toolhelp needs the types of windows.h, which the line above brings.
#include <tlhelp32.h>

namespace {

void append(const wchar_t* variable, const std::string& line) {
  wchar_t path[MAX_PATH];
  const DWORD n = ::GetEnvironmentVariableW(variable, path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return;
  const HANDLE log = ::CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
  if (log == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  ::WriteFile(log, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  ::CloseHandle(log);
}

// This process's parent and the parent's executable name.
std::string parentJson() {
  const DWORD self = ::GetCurrentProcessId();
  DWORD parent = 0;
  std::wstring parentExe;
  const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return "{}";
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = ::Process32FirstW(snapshot, &entry); more; more = ::Process32NextW(snapshot, &entry)) {
    if (entry.th32ProcessID == self) parent = entry.th32ParentProcessID;
  }
  for (BOOL more = ::Process32FirstW(snapshot, &entry); more; more = ::Process32NextW(snapshot, &entry)) {
    if (parent != 0 && entry.th32ProcessID == parent) parentExe = entry.szExeFile;
  }
  ::CloseHandle(snapshot);
  std::string line = "{\"pid\":" + std::to_string(self) + ",\"parent\":" + std::to_string(parent) + ",\"parentExe\":";
  json::writeString(line, narrow(parentExe));
  wchar_t cwd[MAX_PATH];
  const DWORD n = ::GetCurrentDirectoryW(MAX_PATH, cwd);
  line += ",\"cwd\":";
  json::writeString(line, n > 0 && n < MAX_PATH ? narrow(std::wstring(cwd, n)) : std::string());
  return line + "}\n";
}

}  // namespace

int wmain() {
  const std::optional<std::vector<std::string>> args = receivedArguments();
  if (!args) return 2;
  append(L"ZOBRIN_PLUGIN_PARENT_LOG", parentJson());
  append(L"ZOBRIN_PLUGIN_LOG", argumentsAsJson(*args));
  ::Sleep(INFINITE);
  return 0;
}

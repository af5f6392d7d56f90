// Stands in for a plug-in program: appends the arguments that it received,
// as one JSON list per line, to the file named by ZOBRIN_PLUGIN_LOG, then
// runs until it is ended.
#include "tests/win/argv_json.h"

int wmain() {
  const std::optional<std::vector<std::string>> args = receivedArguments();
  if (!args) return 2;
  const std::string line = argumentsAsJson(*args);

  wchar_t logPath[MAX_PATH];
  if (const DWORD n = ::GetEnvironmentVariableW(L"ZOBRIN_PLUGIN_LOG", logPath, MAX_PATH); n > 0 && n < MAX_PATH) {
    const HANDLE log = ::CreateFileW(logPath, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                     OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (log != INVALID_HANDLE_VALUE) {
      DWORD written = 0;
      ::WriteFile(log, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
      ::CloseHandle(log);
    }
  }
  ::Sleep(INFINITE);
  return 0;
}

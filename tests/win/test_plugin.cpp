// Stands in for a plug-in program: appends the arguments that it received,
// as one JSON list per line, to the file named by ZOBRIN_PLUGIN_LOG, then
// runs until it is ended. With the first argument --once it ends at once.
#include <windows.h>
// shellapi.h needs the types of windows.h.
#include <shellapi.h>

#include <string>

#include "app/win_text_win.h"
#include "data/json_writer.h"

int wmain() {
  int count = 0;
  wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (!argv) return 2;
  std::string line = "[";
  for (int i = 1; i < count; ++i) {
    if (i > 1) line += ',';
    json::writeString(line, narrow(argv[i]));
  }
  line += "]\n";
  const bool once = count > 1 && std::wstring(argv[1]) == L"--once";
  ::LocalFree(argv);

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
  if (!once) ::Sleep(INFINITE);
  return 0;
}

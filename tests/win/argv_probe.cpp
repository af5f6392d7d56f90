// Prints the arguments that it received, as Windows programs split them,
// as one JSON list on its standard output.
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
  std::string out = "[";
  for (int i = 1; i < count; ++i) {
    if (i > 1) out += ',';
    json::writeString(out, narrow(argv[i]));
  }
  out += "]\n";
  ::LocalFree(argv);
  DWORD written = 0;
  ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), out.data(), static_cast<DWORD>(out.size()), &written, nullptr);
  return 0;
}

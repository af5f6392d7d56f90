// Holds a file open the way another program locks it: no sharing at all,
// so that nobody else may open, replace or delete it until this program
// ends; or holds a named mutex, as a running program holds its
// single-instance mutex. Prints {"held":true} once it holds it, then waits
// to be ended.
//   zobrin-file-holder PATH
//   zobrin-file-holder --mutex NAME
#include <windows.h>

#include <cstdio>
#include <cwchar>

int wmain(int argc, wchar_t** argv) {
  const bool mutex = argc == 3 && std::wcscmp(argv[1], L"--mutex") == 0;
  if (argc != 2 && !mutex) {
    std::fprintf(stderr, "usage: zobrin-file-holder PATH | --mutex NAME\n");
    return 2;
  }
  HANDLE held = mutex ? ::CreateMutexW(nullptr, TRUE, argv[2])
                      : ::CreateFileW(argv[1], GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
  if (held == nullptr || held == INVALID_HANDLE_VALUE || (mutex && ::GetLastError() == ERROR_ALREADY_EXISTS)) {
    std::printf("{\"held\":false,\"error\":%lu}\n", ::GetLastError());
    return 1;
  }
  std::printf("{\"held\":true}\n");
  std::fflush(stdout);
  ::Sleep(INFINITE);
  return 0;
}

// Holds a file open the way another program locks it: no sharing at all,
// so that nobody else may open, replace or delete it until this program
// ends. Prints {"held":true} once it holds it, then waits to be ended.
//   zobrin-file-holder PATH
#include <windows.h>

#include <cstdio>

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: zobrin-file-holder PATH\n");
    return 2;
  }
  HANDLE file =
      ::CreateFileW(argv[1], GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    std::printf("{\"held\":false,\"error\":%lu}\n", ::GetLastError());
    return 1;
  }
  std::printf("{\"held\":true}\n");
  std::fflush(stdout);
  ::Sleep(INFINITE);
  return 0;
}

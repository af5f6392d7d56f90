// Holds a file open the way another program locks it: no sharing at all,
// so that nobody else may open, replace or delete it until this program
// ends; or holds a named mutex, as a running 하로비 holds its
// single-instance mutex (owned by the Administrators group), or as a
// program without administrator rights squats the name (owned by
// Everyone, open to all). Prints {"held":true} once it holds it, then
// waits to be ended.
//   zobrin-file-holder PATH
//   zobrin-file-holder --mutex NAME
//   zobrin-file-holder --squat NAME
#include <windows.h>

#include <sddl.h>

#include <cstdio>
#include <cwchar>

int wmain(int argc, wchar_t** argv) {
  const bool ours = argc == 3 && std::wcscmp(argv[1], L"--mutex") == 0;
  const bool squat = argc == 3 && std::wcscmp(argv[1], L"--squat") == 0;
  const bool mutex = ours || squat;
  if (argc != 2 && !mutex) {
    std::fprintf(stderr, "usage: zobrin-file-holder PATH | --mutex NAME | --squat NAME\n");
    return 2;
  }
  // The descriptor is given explicitly either way: Wine gives a mutex made
  // without one no owner at all.
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (mutex && !::ConvertStringSecurityDescriptorToSecurityDescriptorW(
                   ours ? L"O:BAD:P(A;;GA;;;BA)(A;;GA;;;SY)" : L"O:WDD:(A;;GA;;;WD)", SDDL_REVISION_1, &sd, nullptr)) {
    std::printf("{\"held\":false,\"error\":%lu}\n", ::GetLastError());
    return 1;
  }
  SECURITY_ATTRIBUTES attributes{sizeof attributes, sd, FALSE};
  HANDLE held = mutex ? ::CreateMutexW(&attributes, TRUE, argv[2])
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

// The browser event library. It reports started and ended browser processes
// to the console; until it watches, a start reports failure and the program
// runs on without browser reports.
#include <windows.h>

extern "C" {

__declspec(dllexport) int InitProcessEvent(int port) {
  (void)port;
  return 1;
}

__declspec(dllexport) void DestroyProcessEvent() {}

}  // extern "C"

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }

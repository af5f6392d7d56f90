// A library with the event library's two entries that is not the event
// library: loaded into a process, it writes the file NAME.loaded beside
// itself (NAME its own file name) with the id of the process, and so tells
// a test that its code ran. The tests put it where the program looks for
// its own library.
#include <windows.h>

#include <string>

namespace {

void writeMarker(HINSTANCE self) {
  wchar_t path[MAX_PATH + 1];
  const DWORD length = ::GetModuleFileNameW(self, path, MAX_PATH + 1);
  if (length == 0 || length > MAX_PATH) return;
  const std::wstring marker = std::wstring(path, length) + L".loaded";
  HANDLE file = ::CreateFileW(marker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  const std::string text = "loaded by process " + std::to_string(::GetCurrentProcessId());
  DWORD written = 0;
  ::WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  ::CloseHandle(file);
}

}  // namespace

extern "C" {

__declspec(dllexport) int InitProcessEvent(int) { return 0; }
__declspec(dllexport) void DestroyProcessEvent() {}

}  // extern "C"

BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) writeMarker(self);
  return TRUE;
}

// A Windows service for the tests: it runs until it is asked to stop. With
// the argument --refuse-stop it never accepts a stop request; with
// --slow-start MS it reports a pending start for so long before it runs;
// with --log PATH it appends "running" to PATH just before it reports that
// it runs.
#include <windows.h>

#include <cstdlib>
#include <cwchar>

namespace {

SERVICE_STATUS_HANDLE statusHandle = nullptr;
HANDLE stopRequested = nullptr;
bool acceptStop = true;
DWORD slowStart = 0;
const wchar_t* logPath = nullptr;

void logRunning() {
  if (!logPath) return;
  const HANDLE log = ::CreateFileW(logPath, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
  if (log == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  ::WriteFile(log, "running\n", 8, &written, nullptr);
  ::CloseHandle(log);
}

void report(DWORD state) {
  SERVICE_STATUS status{};
  status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  status.dwCurrentState = state;
  status.dwControlsAccepted = (state == SERVICE_RUNNING && acceptStop) ? SERVICE_ACCEPT_STOP : 0;
  if (state == SERVICE_START_PENDING) status.dwWaitHint = slowStart + 1000;
  ::SetServiceStatus(statusHandle, &status);
}

DWORD WINAPI control(DWORD code, DWORD, void*, void*) {
  if (code == SERVICE_CONTROL_STOP && acceptStop) {
    report(SERVICE_STOP_PENDING);
    ::SetEvent(stopRequested);
    return NO_ERROR;
  }
  return code == SERVICE_CONTROL_INTERROGATE ? NO_ERROR : ERROR_CALL_NOT_IMPLEMENTED;
}

void WINAPI serviceMain(DWORD, wchar_t**) {
  statusHandle = ::RegisterServiceCtrlHandlerExW(L"", control, nullptr);
  if (!statusHandle) return;
  if (slowStart > 0) {
    report(SERVICE_START_PENDING);
    ::Sleep(slowStart);
  }
  logRunning();
  report(SERVICE_RUNNING);
  ::WaitForSingleObject(stopRequested, INFINITE);
  report(SERVICE_STOPPED);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::wcscmp(argv[i], L"--refuse-stop") == 0) acceptStop = false;
    if (std::wcscmp(argv[i], L"--slow-start") == 0 && i + 1 < argc) slowStart = static_cast<DWORD>(_wtoi(argv[++i]));
    if (std::wcscmp(argv[i], L"--log") == 0 && i + 1 < argc) logPath = argv[++i];
  }
  stopRequested = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // A service of its own process: the name in the table is not looked at.
  wchar_t name[] = L"";
  SERVICE_TABLE_ENTRYW table[] = {{name, serviceMain}, {nullptr, nullptr}};
  return ::StartServiceCtrlDispatcherW(table) ? 0 : 1;
}

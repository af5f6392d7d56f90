// Starts the browser event library in a process of its own, since the COM
// security that the start sets can be set only once per process, and
// prints what came of it as one JSON object.
//   zobrin-event-probe.exe --dll PATH [--security-first]
//     loads the built library by full path, stops it before and twice after
//     its start, starts and stops it once more, then checks that the thread
//     left COM and that WMI answers.
//   zobrin-event-probe.exe --steps [--security-first]
//     runs the library's start from its parts and names the failed step.
//   zobrin-event-probe.exe --report new PORT PID HWND [KEY] | --report del PORT PID [KEY]
//     sends one report to a console through the library's own report
//     function, as its event sinks do, with the key that the probe hands
//     over the way ZOBRIN.exe does (none without KEY), and prints the
//     reply's status.
// --security-first sets the process's COM security before the start.
#include <windows.h>
// objbase.h builds on the declarations of windows.h.
#include <objbase.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ProcessEventDLL/console_report_win.h"
#include "ProcessEventDLL/watch_context_win.h"
#include "control/inventory.h"
#include "control/wmi_win.h"
#include "win/unique_handle_win.h"
#include "win/win_text_win.h"

namespace {

std::string g_hostKey;

}  // namespace

// The export that ZOBRIN.exe hands its key over through, here with the
// probe's own.
extern "C" __declspec(dllexport) const char* ZobrinConsoleKey() { return g_hostKey.c_str(); }

namespace {

using InitProcessEventFn = int (*)(int port);
using DestroyProcessEventFn = void (*)();

constexpr int kPort = 30111;

std::string hex(HRESULT hr) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(hr));
  return text;
}

const char* stepName(StartStep step) {
  switch (step) {
    case StartStep::none:
      return "none";
    case StartStep::joinCom:
      return "joinCom";
    case StartStep::setSecurity:
      return "setSecurity";
    case StartStep::createLocator:
      return "createLocator";
    case StartStep::connectServer:
      return "connectServer";
    case StartStep::setProxyBlanket:
      return "setProxyBlanket";
    case StartStep::createApartment:
      return "createApartment";
    case StartStep::createSink:
      return "createSink";
    case StartStep::createStub:
      return "createStub";
    case StartStep::queryStubSink:
      return "queryStubSink";
    case StartStep::startWorker:
      return "startWorker";
    case StartStep::subscribe:
      return "subscribe";
  }
  return "?";
}

// Stands in for other code of the process that set the security first; it
// stays in COM until the start is over.
class SecurityFirst {
 public:
  explicit SecurityFirst(bool wanted) {
    if (!wanted) return;
    joined_ = SUCCEEDED(::CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    result_ = ::CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_DEFAULT,
                                     RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE, nullptr);
  }
  SecurityFirst(const SecurityFirst&) = delete;
  SecurityFirst& operator=(const SecurityFirst&) = delete;
  ~SecurityFirst() { leave(); }
  void leave() {
    if (joined_) ::CoUninitialize();
    joined_ = false;
  }
  std::string json() const { return "\"securityFirst\":\"" + hex(result_) + "\""; }

 private:
  bool joined_ = false;
  HRESULT result_ = S_OK;
};

// A thread that left COM completely can join a single-threaded apartment;
// one still in the multithreaded apartment gets RPC_E_CHANGED_MODE.
std::string comStateAfter() {
  const HRESULT hr = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  if (SUCCEEDED(hr)) ::CoUninitialize();
  return hex(hr);
}

bool wmiSeesThisProcess() {
  WinWmiClient wmi;
  const WmiResult<Win32_Process> processes = getCurrProcess(wmi);
  return std::any_of(processes.list.begin(), processes.list.end(),
                     [](const Win32_Process& p) { return p.ProcessId == ::GetCurrentProcessId(); });
}

int throughTheLibrary(const std::wstring& path, bool securityFirst) {
  const unique_hmodule library(::LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
  if (!library) return 3;
  const auto init = reinterpret_cast<InitProcessEventFn>(
      reinterpret_cast<void*>(::GetProcAddress(library.get(), "InitProcessEvent")));
  const auto destroy = reinterpret_cast<DestroyProcessEventFn>(
      reinterpret_cast<void*>(::GetProcAddress(library.get(), "DestroyProcessEvent")));
  if (!init || !destroy) return 4;

  SecurityFirst first(securityFirst);
  destroy();
  const int result = init(kPort);
  destroy();
  destroy();
  // A start after a stop: a new watch, with a worker of its own.
  const int again = init(kPort);
  destroy();
  first.leave();
  std::printf("{\"init\":%d,\"initAgain\":%d,\"comAfter\":\"%s\",\"wmi\":%s,%s}\n", result, again,
              comStateAfter().c_str(), wmiSeesThisProcess() ? "true" : "false", first.json().c_str());
  return 0;
}

int throughTheParts(bool securityFirst) {
  SecurityFirst first(securityFirst);
  ProcessEventContext context;
  const StartOutcome outcome = startWatching(context, kPort);
  stopWatching(context);
  first.leave();
  std::printf("{\"step\":\"%s\",\"kind\":%d,\"hr\":\"%s\",\"comAfter\":\"%s\",%s}\n", stepName(outcome.failedStep),
              static_cast<int>(outcome.kind), hex(outcome.result).c_str(), comStateAfter().c_str(),
              first.json().c_str());
  return 0;
}

int reportLikeTheLibrary(int argc, wchar_t** argv) {
  const std::wstring kind = argv[2];
  const bool creation = kind == L"new" && (argc == 6 || argc == 7);
  if (!creation && !(kind == L"del" && (argc == 5 || argc == 6))) return 2;
  const int keyAt = creation ? 6 : 5;
  if (argc > keyAt) g_hostKey = narrow(argv[keyAt]);
  takeHostConsoleKey();
  const HWND window =
      creation ? reinterpret_cast<HWND>(static_cast<std::uintptr_t>(std::wcstoull(argv[5], nullptr, 10))) : nullptr;
  const int status = ReportToConsole(creation ? EventKind::creation : EventKind::deletion,
                                     static_cast<int>(std::wcstol(argv[3], nullptr, 10)),
                                     static_cast<LONG>(std::wcstol(argv[4], nullptr, 10)), window);
  std::printf("{\"reported\":true,\"status\":%d}\n", status);
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc >= 3 && std::wstring(argv[1]) == L"--report") return reportLikeTheLibrary(argc, argv);
  std::wstring dll;
  bool steps = false;
  bool securityFirst = false;
  for (int i = 1; i < argc; ++i) {
    const std::wstring arg = argv[i];
    if (arg == L"--dll" && i + 1 < argc) {
      dll = argv[++i];
    } else if (arg == L"--steps") {
      steps = true;
    } else if (arg == L"--security-first") {
      securityFirst = true;
    } else {
      return 2;
    }
  }
  if (steps) return throughTheParts(securityFirst);
  if (dll.empty()) return 2;
  return throughTheLibrary(dll, securityFirst);
}

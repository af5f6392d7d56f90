#include "ProcessEventDLL/console_report_win.h"

#include <wininet.h>

#include <ctime>
#include <cwchar>
#include <string>
#include <vector>

#include "ProcessEventDLL/host_key.h"
#include "ProcessEventDLL/report_address_win.h"
#include "base/ascii.h"
#include "win/unique_handle_win.h"

namespace {

// WinINet is not one of Windows' known libraries: imported, the loader
// would take a wininet.dll from the folder of the program that loads this
// library first. It is loaded from the system folder alone, on the first
// report, and kept for the process.
struct WinInet {
  decltype(&::InternetOpenW) open = nullptr;
  decltype(&::InternetOpenUrlW) openUrl = nullptr;
  decltype(&::HttpQueryInfoW) queryInfo = nullptr;
  decltype(&::InternetCloseHandle) closeHandle = nullptr;
};

template <class Fn>
bool resolve(HMODULE module, const char* name, Fn& fn) {
  fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
  return fn != nullptr;
}

// Null when the library or one of its calls is missing: the reports are
// then dropped, as when the console does not answer.
const WinInet* winInet() {
  static const WinInet* const calls = []() -> const WinInet* {
    HMODULE module = ::LoadLibraryExW(L"wininet.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!module) return nullptr;
    static WinInet resolved;
    if (!resolve(module, "InternetOpenW", resolved.open) || !resolve(module, "InternetOpenUrlW", resolved.openUrl) ||
        !resolve(module, "HttpQueryInfoW", resolved.queryInfo) ||
        !resolve(module, "InternetCloseHandle", resolved.closeHandle)) {
      return nullptr;
    }
    return &resolved;
  }();
  return calls;
}

// Only made once winInet() has answered.
void closeInternetHandle(HINTERNET handle) { winInet()->closeHandle(handle); }
using unique_hinternet = unique_handle<NullInvalidTraits<HINTERNET, &closeInternetHandle>>;

constexpr const wchar_t* kUserAgent =
    L"Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/66.0.3359.181 "
    L"Safari/537.36";

// The status is read into a buffer of the size the call is told; nothing
// looks at it, reading it only waits for the reply.
constexpr DWORD kStatusBufferBytes = 10000;

// The header line that carries the key; set before the watch starts and
// only read afterwards, by the event sinks' threads.
std::wstring g_keyHeader;

}  // namespace

void takeHostConsoleKey() {
  g_keyHeader.clear();
  const auto hostKey = reinterpret_cast<HostKeyFn>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(nullptr), kHostKeyExport)));
  const char* key = hostKey ? hostKey() : nullptr;
  if (!key || !*key) return;
  // The key is hex digits; anything else (a line end above all, which would
  // add fields of its own to the request) is no key of the console's.
  std::wstring line = L"X-Zobrin-Key: ";
  for (const char* c = key; *c; ++c) {
    if (!isHexDigit(*c)) return;
    line += static_cast<wchar_t>(*c);
  }
  g_keyHeader = line + L"\r\n";
}

int ReportToConsole(EventKind kind, int port, LONG processId, HWND window) {
  const WinInet* inet = winInet();
  if (!inet) return 0;
  const std::wstring address = reportAddress(kind, port, processId, window, ::_time64(nullptr));
  const unique_hinternet internet(inet->open(kUserAgent, INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0));
  if (!internet) return 0;
  const wchar_t* headers = g_keyHeader.empty() ? nullptr : g_keyHeader.c_str();
  const unique_hinternet request(
      inet->openUrl(internet.get(), address.c_str(), headers, headers ? static_cast<DWORD>(-1) : 0, 0, 0));
  if (!request) return 0;
  std::vector<wchar_t> status(kStatusBufferBytes / sizeof(wchar_t));
  DWORD length = kStatusBufferBytes;
  if (!inet->queryInfo(request.get(), HTTP_QUERY_STATUS_CODE, status.data(), &length, nullptr)) return 0;
  return static_cast<int>(std::wcstol(status.data(), nullptr, 10));
}

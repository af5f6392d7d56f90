#include "ProcessEventDLL/console_report.h"

#include <wininet.h>

#include <ctime>
#include <vector>

#include "ProcessEventDLL/report_address.h"
#include "win/unique_handle_win.h"

namespace {

using unique_hinternet = unique_handle<NullInvalidTraits<HINTERNET, &::InternetCloseHandle>>;

constexpr const wchar_t* kUserAgent =
    L"Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/66.0.3359.181 "
    L"Safari/537.36";

// The status is read into a buffer of the size the call is told; nothing
// looks at it, reading it only waits for the reply.
constexpr DWORD kStatusBufferBytes = 10000;

}  // namespace

void ReportToConsole(EventKind kind, int port, LONG processId, HWND window) {
  const std::wstring address = reportAddress(kind, port, processId, window, ::_time64(nullptr));
  const unique_hinternet internet(::InternetOpenW(kUserAgent, INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0));
  if (!internet) return;
  const unique_hinternet request(::InternetOpenUrlW(internet.get(), address.c_str(), nullptr, 0, 0, 0));
  if (!request) return;
  std::vector<wchar_t> status(kStatusBufferBytes / sizeof(wchar_t));
  DWORD length = kStatusBufferBytes;
  (void)::HttpQueryInfoW(request.get(), HTTP_QUERY_STATUS_CODE, status.data(), &length, nullptr);
}

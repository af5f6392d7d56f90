/*
 * Turns a Win32 error code or an HRESULT into an Error that reads "what: system text", with the
 * code's number used when the system has no text for it; hresultError puts the code in hex after
 * the step and then goes through win32Error.
 */
#include "win/system_error_win.h"

#include <cstdio>

#include "win/win_text_win.h"

Error win32Error(const std::string& what, DWORD code) {
  wchar_t* buffer = nullptr;
  const DWORD n =
      ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text;
  if (n != 0 && buffer) {
    text = narrow(std::wstring_view(buffer, n));
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  }
  // FormatMessageW allocated the buffer itself, so it is freed with LocalFree whether or not its
  // text was used.
  if (buffer) ::LocalFree(buffer);
  if (text.empty()) text = "error " + std::to_string(code);
  return Error::of(what + ": " + text);
}

Error hresultError(const std::string& step, HRESULT hr) {
  char code[16];
  // Cast through DWORD, a failing (negative) HRESULT prints as eight unsigned hex digits.
  std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(static_cast<DWORD>(hr)));
  return win32Error(step + " (" + code + ")", static_cast<DWORD>(hr));
}

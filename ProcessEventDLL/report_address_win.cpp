/*
 * Formats one loopback report address with wsprintfW into a fixed buffer; the time and, for a
 * creation, the window handle go out as their low 32 bits read as signed ints.
 */
#include "ProcessEventDLL/report_address_win.h"

namespace {

// For example, 0xFFFFFFFF becomes -1 and 0x100000005 becomes 5.
int lowSigned32(std::uint64_t value) { return static_cast<int>(static_cast<std::uint32_t>(value)); }

}  // namespace

std::wstring reportAddress(EventKind kind, int port, LONG processId, HWND window, std::int64_t secondsSince1970) {
  // The longest address is under 90 characters, well inside the buffer.
  wchar_t address[256];
  const int dn = lowSigned32(static_cast<std::uint64_t>(secondsSince1970));
  if (kind == EventKind::creation) {
    const int wh = lowSigned32(reinterpret_cast<std::uintptr_t>(window));
    ::wsprintfW(address, L"http://127.0.0.1:%d/newProcess?p=%ld&wh=%d&dn=%d", port, processId, wh, dn);
  } else {
    ::wsprintfW(address, L"http://127.0.0.1:%d/delProcess?p=%ld&dn=%d", port, processId, dn);
  }
  return address;
}

#include "control/shell_processes_win.h"

#include <windows.h>
// Toolhelp needs the types of windows.h.
#include <tlhelp32.h>

#include <string>

#include "win/system_error_win.h"
#include "win/unique_handle_win.h"
#include "win/wine_win.h"

namespace {

// The rights of the process's token.
void readRights(HANDLE process, ShellCandidate& c) {
  HANDLE raw = nullptr;
  if (!::OpenProcessToken(process, TOKEN_QUERY, &raw)) {
    c.rightsError = win32Error("open its token").text();
    return;
  }
  unique_kernel_handle token(raw);
  TOKEN_ELEVATION_TYPE type = TokenElevationTypeDefault;
  DWORD size = 0;
  if (!::GetTokenInformation(token.get(), TokenElevationType, &type, sizeof type, &size)) {
    c.rightsError = win32Error("read its elevation").text();
    return;
  }
  // Elevated above its user's own rights is the full half of a split token:
  // an Explorer that was started "as administrator". A token that was never
  // split (a standard user, or an administrator where UAC is switched off)
  // holds the rights the user logs on with, those that the plug-ins get at
  // logon too. Wine has no split tokens but reports every process, its shell
  // too, as the full half, all running as the one Unix user: there the
  // shell's rights are the user's own.
  c.rights = type == TokenElevationTypeFull && !runsUnderWine() ? ShellCandidate::Rights::elevated
                                                                 : ShellCandidate::Rights::user;
}

// The process opened for a start under it (PROCESS_CREATE_PROCESS) and for
// reading its session and token; nothing when it cannot be opened so.
std::optional<ShellCandidate> candidate(DWORD pid, bool shellWindow) {
  HANDLE raw = ::OpenProcess(PROCESS_CREATE_PROCESS | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (!raw) return std::nullopt;
  ShellCandidate c;
  c.processId = pid;
  c.shellWindow = shellWindow;
  c.process = std::shared_ptr<void>(raw, [](void* h) { ::CloseHandle(h); });
  DWORD session = 0;
  if (!::ProcessIdToSessionId(pid, &session)) return std::nullopt;
  c.sessionId = session;
  readRights(raw, c);
  return c;
}

// The folder that the call fills, with its closing backslash; empty when
// it fails.
template <class Fill>
std::wstring folderWithSeparator(Fill fill) {
  wchar_t folder[MAX_PATH];
  const UINT n = fill(folder, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return {};
  std::wstring path(folder, n);
  if (path.back() != L'\\') path += L'\\';
  return path;
}

// Windows' own explorer.exe, from the Windows folder (Wine keeps it in the
// system folder): a program of that name elsewhere is nobody's shell.
bool isWindowsExplorer(const ShellCandidate& c) {
  std::wstring image(32768, L'\0');
  DWORD size = static_cast<DWORD>(image.size());
  if (!::QueryFullProcessImageNameW(static_cast<HANDLE>(c.process.get()), 0, image.data(), &size)) return false;
  image.resize(size);
  for (const std::wstring& folder :
       {folderWithSeparator(::GetWindowsDirectoryW), folderWithSeparator(::GetSystemDirectoryW)}) {
    if (folder.empty()) continue;
    const std::wstring expected = folder + L"explorer.exe";
    if (::CompareStringOrdinal(image.c_str(), -1, expected.c_str(), -1, TRUE) == CSTR_EQUAL) return true;
  }
  return false;
}

}  // namespace

std::vector<ShellCandidate> WinShellProcesses::list() {
  std::vector<ShellCandidate> found;
  DWORD shellPid = 0;
  if (const HWND shell = ::GetShellWindow()) ::GetWindowThreadProcessId(shell, &shellPid);
  if (shellPid != 0) {
    if (std::optional<ShellCandidate> c = candidate(shellPid, true)) found.push_back(std::move(*c));
  }
  // Under Wine, and early at logon, there may be no shell window: the
  // session's explorer.exe is the shell then.
  unique_kernel_handle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) return found;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = ::Process32FirstW(snapshot.get(), &entry); more; more = ::Process32NextW(snapshot.get(), &entry)) {
    if (entry.th32ProcessID == shellPid || ::lstrcmpiW(entry.szExeFile, L"explorer.exe") != 0) continue;
    std::optional<ShellCandidate> c = candidate(entry.th32ProcessID, false);
    if (c && isWindowsExplorer(*c)) found.push_back(std::move(*c));
  }
  return found;
}

std::uint32_t WinShellProcesses::ownSession() {
  DWORD session = 0;
  ::ProcessIdToSessionId(::GetCurrentProcessId(), &session);
  return session;
}

// The folder's rules, and whether the program runs as its session's user.
#include <windows.h>
// tlhelp32.h builds on the declarations of windows.h.
#include <tlhelp32.h>

#include <vector>

#include "app/startup_win.h"
#include "data/folder_rules_win.h"
#include "win/unique_handle_win.h"

std::vector<FolderObject> WinProcessRights::folderRules(const std::string& dir, const std::vector<std::string>& names) {
  return readFolderRules(dir, names);
}

namespace {

// The user of a process's token; empty when it cannot be read.
std::vector<BYTE> tokenUser(HANDLE process) {
  HANDLE raw = nullptr;
  if (!::OpenProcessToken(process, TOKEN_QUERY, &raw)) return {};
  const unique_kernel_handle token(raw);
  DWORD size = 0;
  ::GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
  if (size == 0) return {};
  std::vector<BYTE> buffer(size);
  if (!::GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size)) return {};
  const PSID sid = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
  const DWORD length = ::GetLengthSid(sid);
  const auto* bytes = static_cast<const BYTE*>(sid);
  return std::vector<BYTE>(bytes, bytes + length);
}

// The process of the session's desktop shell: the one that owns the shell's
// window, or else the session's explorer.exe.
DWORD shellProcess() {
  DWORD pid = 0;
  if (HWND shell = ::GetShellWindow()) ::GetWindowThreadProcessId(shell, &pid);
  if (pid != 0) return pid;
  DWORD session = 0;
  if (!::ProcessIdToSessionId(::GetCurrentProcessId(), &session)) return 0;
  const unique_kernel_handle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) return 0;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = ::Process32FirstW(snapshot.get(), &entry); more; more = ::Process32NextW(snapshot.get(), &entry)) {
    DWORD itsSession = 0;
    if (::lstrcmpiW(entry.szExeFile, L"explorer.exe") == 0 &&
        ::ProcessIdToSessionId(entry.th32ProcessID, &itsSession) && itsSession == session) {
      return entry.th32ProcessID;
    }
  }
  return 0;
}

}  // namespace

bool WinProcessRights::runsAsAnotherUser() {
  // The shell runs as the user who logged on to the session; the session's
  // user name alone would not tell two accounts of one name apart.
  const DWORD pid = shellProcess();
  if (pid == 0) return false;
  const unique_kernel_handle shell(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  if (!shell) return false;
  const std::vector<BYTE> sessionUser = tokenUser(shell.get());
  const std::vector<BYTE> self = tokenUser(::GetCurrentProcess());
  if (sessionUser.empty() || self.empty()) return false;
  return !::EqualSid(const_cast<BYTE*>(sessionUser.data()), const_cast<BYTE*>(self.data()));
}

// The program's folder's rules as Windows (here Wine) reports them, read
// and judged as start-up does, for a folder as the tests make it and for
// one whose rules were set to administrators and SYSTEM alone.
#include "data/folder_rules_win.h"

#include <gtest/gtest.h>
#include <windows.h>
// aclapi.h and sddl.h build on the declarations of windows.h.
#include <aclapi.h>
#include <sddl.h>

#include <cstdio>
#include <string>

#include "app/startup_win.h"
#include "win/win_text_win.h"

namespace {

// A fresh folder under the temporary folder, removed with its files.
class RulesFolder {
 public:
  explicit RulesFolder(const std::string& parent) {
    const std::string base = parent + "\\zobrin-rules-" + std::to_string(::GetCurrentProcessId()) + "-";
    for (unsigned n = 0; n < 100; ++n) {
      path_ = base + std::to_string(::GetTickCount64()) + "-" + std::to_string(n);
      if (::CreateDirectoryW(widen(path_).c_str(), nullptr)) break;
    }
  }
  ~RulesFolder() {
    for (const char* name : {"ZOBRIN.exe", "config.json"}) ::DeleteFileW(widen(path_ + "\\" + name).c_str());
    ::RemoveDirectoryW(widen(path_).c_str());
  }
  const std::string& path() const { return path_; }
  void write(const char* name) const {
    HANDLE h = ::CreateFileW(widen(path_ + "\\" + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << name;
    ::CloseHandle(h);
  }

 private:
  std::string path_;
};

std::string temporaryFolder() {
  wchar_t temp[MAX_PATH];
  ::GetTempPathW(MAX_PATH, temp);
  std::string path = narrow(temp);
  while (!path.empty() && path.back() == '\\') path.pop_back();
  return path;
}

// The object's rules in the system's own text, for the measurement.
std::string sddlOf(const std::string& path) {
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (::GetNamedSecurityInfoW(widen(path).c_str(), SE_FILE_OBJECT,
                              OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, nullptr, nullptr, nullptr,
                              nullptr, &sd) != ERROR_SUCCESS) {
    return "(unreadable)";
  }
  LPWSTR text = nullptr;
  std::string out = "(no text)";
  if (::ConvertSecurityDescriptorToStringSecurityDescriptorW(
          sd, SDDL_REVISION_1, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &text, nullptr)) {
    out = narrow(text);
    ::LocalFree(text);
  }
  ::LocalFree(sd);
  return out;
}

// Administrators and SYSTEM full, nothing for anyone else, owned by
// Administrators, inheritance from the parent cut.
DWORD protect(const std::string& path) {
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(L"O:BAD:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)",
                                                              SDDL_REVISION_1, &sd, nullptr)) {
    return ::GetLastError();
  }
  BOOL present = FALSE, defaulted = FALSE;
  PACL dacl = nullptr;
  PSID owner = nullptr;
  ::GetSecurityDescriptorDacl(sd, &present, &dacl, &defaulted);
  ::GetSecurityDescriptorOwner(sd, &owner, &defaulted);
  const DWORD status = ::SetNamedSecurityInfoW(
      const_cast<wchar_t*>(widen(path).c_str()), SE_FILE_OBJECT,
      OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, owner, nullptr,
      dacl, nullptr);
  ::LocalFree(sd);
  return status;
}

std::string joined(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& n : names) out += (out.empty() ? "" : ", ") + n;
  return out.empty() ? "(none: protected)" : out;
}

TEST(FolderRulesWin, TheFolderAndItsFilesAreReadAndJudged) {
  const std::string exeDir = [] {
    wchar_t exe[MAX_PATH];
    ::GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::string path = narrow(exe);
    return path.substr(0, path.find_last_of('\\'));
  }();
  // As the tests make run folders: a host folder through Z:, and the
  // temporary folder inside the prefix's C:.
  for (const std::string& parent : {exeDir, temporaryFolder()}) {
    RulesFolder folder(parent);
    folder.write("ZOBRIN.exe");
    folder.write("config.json");
    const std::vector<std::string> names{"ZOBRIN.exe", "config.json", "zobrin.json"};

    std::vector<FolderObject> read = readFolderRules(folder.path(), names);
    ASSERT_EQ(read.size(), 4u);
    EXPECT_EQ(read[0].name, "");
    for (std::size_t i = 0; i < 3; ++i) {
      ASSERT_TRUE(read[i].exists) << i;
      ASSERT_TRUE(read[i].rules) << i;
      EXPECT_EQ(read[i].rules->owner.rfind("S-1-", 0), 0u) << read[i].rules->owner;
      ASSERT_TRUE(read[i].rules->entries) << "a list, not none";
      EXPECT_FALSE(read[i].rules->entries->empty());
    }
    EXPECT_FALSE(read[3].exists) << "zobrin.json is missing";
    const std::vector<std::string> asMade = changeableByOthers(read);
    std::printf("[measured] %s: %s\n  folder %s\n  file %s\n  open: %s\n", parent == exeDir ? "host folder" : "C: temp",
                folder.path().c_str(), sddlOf(folder.path()).c_str(), sddlOf(folder.path() + "\\ZOBRIN.exe").c_str(),
                joined(asMade).c_str());

    // Wine keeps no rules of its own for a Unix folder: it shows the Unix
    // owner as the user, with full control, so every such folder is open.
    EXPECT_EQ(asMade, (std::vector<std::string>{".", "ZOBRIN.exe", "config.json"}));

    const DWORD set = protect(folder.path());
    const std::vector<std::string> protectedNow = changeableByOthers(readFolderRules(folder.path(), names));
    std::printf("[measured] after SetNamedSecurityInfoW (-> %lu) to BA and SY only:\n  folder %s\n  open: %s\n", set,
                sddlOf(folder.path()).c_str(), joined(protectedNow).c_str());
    EXPECT_EQ(set, static_cast<DWORD>(ERROR_SUCCESS));
  }
}

TEST(FolderRulesWin, AFolderThatIsNotThereIsNotJudgedOpenThroughItsFiles) {
  const std::vector<FolderObject> read = readFolderRules(temporaryFolder() + "\\zobrin-no-such-folder", {"a.json"});
  ASSERT_EQ(read.size(), 2u);
  EXPECT_FALSE(read[0].exists);
  EXPECT_FALSE(read[1].exists);
  EXPECT_TRUE(changeableByOthers(read).empty());
}

// Wine runs the shell and the tests as one account: the session's user.
TEST(ProcessRightsWin, TheProgramRunsAsTheSessionsOwnUser) { EXPECT_FALSE(WinProcessRights().runsAsAnotherUser()); }

}  // namespace

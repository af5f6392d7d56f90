// Files through the wide API, in a folder whose name holds Hangul and blanks.
#include "data/file_system.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <functional>

#include "win/security_win.h"
#include "win/win_text_win.h"

namespace {

class WinFolder {
 public:
  WinFolder() {
    wchar_t temp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temp);
    // Wine gives the same process ids run after run, so the id alone would
    // meet a folder that an earlier, interrupted run left behind.
    const std::string base = narrow(temp) + "하로비 테스트 " + std::to_string(::GetCurrentProcessId()) + "-";
    for (unsigned n = 0; n < 100; ++n) {
      path_ = base + std::to_string(::GetTickCount64()) + "-" + std::to_string(n);
      if (::CreateDirectoryW(widen(path_).c_str(), nullptr)) break;
    }
  }
  // The tests leave files, read-only ones too, and empty folders in it.
  ~WinFolder() {
    WIN32_FIND_DATAW data;
    HANDLE find = ::FindFirstFileW(widen(path_ + "\\*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
      do {
        const std::wstring name = data.cFileName;
        if (name == L"." || name == L"..") continue;
        const std::wstring entry = widen(path_ + "\\") + name;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
          ::RemoveDirectoryW(entry.c_str());
        } else {
          ::SetFileAttributesW(entry.c_str(), FILE_ATTRIBUTE_NORMAL);
          ::DeleteFileW(entry.c_str());
        }
      } while (::FindNextFileW(find, &data));
      ::FindClose(find);
    }
    ::RemoveDirectoryW(widen(path_).c_str());
  }
  const std::string& path() const { return path_; }
  int entries() const {
    int n = 0;
    WIN32_FIND_DATAW data;
    HANDLE find = ::FindFirstFileW(widen(path_ + "\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return 0;
    do {
      const std::wstring name = data.cFileName;
      if (name != L"." && name != L"..") ++n;
    } while (::FindNextFileW(find, &data));
    ::FindClose(find);
    return n;
  }

 private:
  std::string path_;
};

TEST(WinFileSystem, WritesWholeFilesUnderAHangulPath) {
  WinFolder dir;
  DiskFileSystem fs;
  const std::string path = fs.join(dir.path(), "zobrin.json");
  EXPECT_FALSE(fs.isExistFile(path));
  EXPECT_FALSE(fs.createNewFile(path, "첫째", false));
  EXPECT_TRUE(fs.isExistFile(path));
  EXPECT_TRUE(fs.createNewFile(path, "둘째", false)) << "an existing file is never replaced";
  EXPECT_EQ(*fs.readFile(path), "첫째");
  EXPECT_FALSE(fs.replaceFile(path, std::string(3 << 20, 'x'), false));
  EXPECT_EQ(fs.readFile(path)->size(), 3u << 20);
  EXPECT_EQ(dir.entries(), 1) << "no temporary file is left";
  EXPECT_FALSE(fs.removeFile(path));
  EXPECT_FALSE(fs.isExistFile(path));
}

TEST(WinFileSystem, ExistsIsFalseOnlyForWhatIsNotThere) {
  WinFolder dir;
  DiskFileSystem fs;
  EXPECT_TRUE(fs.isExistFile(dir.path())) << "a folder counts as existing";
  EXPECT_FALSE(fs.isExistFile(fs.join(dir.path(), "missing")));
  EXPECT_FALSE(fs.isExistFile(fs.join(dir.path(), "missing\\deeper")));
  EXPECT_FALSE(fs.readFile(dir.path()));
}

TEST(WinFileSystem, APlainFileIsNeitherAFolderNorMissing) {
  WinFolder dir;
  DiskFileSystem fs;
  const std::string path = fs.join(dir.path(), "ProcessEvent64.dll");
  ASSERT_FALSE(fs.createNewFile(path, "MZ", true));
  EXPECT_TRUE(fs.isPlainFile(path));
  EXPECT_FALSE(fs.isPlainFile(dir.path()));
  EXPECT_FALSE(fs.isPlainFile(fs.join(dir.path(), "missing")));
}

TEST(WinFileSystem, ReplacingAFileThatAnotherProgramHoldsOpenFailsAndKeepsIt) {
  WinFolder dir;
  DiskFileSystem fs;
  const std::string path = fs.join(dir.path(), "config.json");
  ASSERT_FALSE(fs.createNewFile(path, "old", false));
  HANDLE held = ::CreateFileW(widen(path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(fs.replaceFile(path, "new", false));
  ::CloseHandle(held);
  EXPECT_EQ(*fs.readFile(path), "old");
  EXPECT_EQ(dir.entries(), 1) << "the temporary file is cleaned up";
}

TEST(WinFileSystem, AReadOnlyFileOrAFolderInItsPlaceIsNotReplaced) {
  WinFolder dir;
  DiskFileSystem fs;
  const std::string file = fs.join(dir.path(), "zobrin.json");
  ASSERT_FALSE(fs.createNewFile(file, "old", false));
  ASSERT_TRUE(::SetFileAttributesW(widen(file).c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_TRUE(fs.replaceFile(file, "new", false));
  EXPECT_EQ(*fs.readFile(file), "old");
  ASSERT_TRUE(::SetFileAttributesW(widen(file).c_str(), FILE_ATTRIBUTE_NORMAL));
  EXPECT_FALSE(fs.replaceFile(file, "new", false)) << "writable again";
  EXPECT_EQ(*fs.readFile(file), "new");

  const std::string folder = fs.join(dir.path(), "config.json");
  ASSERT_TRUE(::CreateDirectoryW(widen(folder).c_str(), nullptr));
  EXPECT_TRUE(fs.replaceFile(folder, "{}", false));
  EXPECT_NE(::GetFileAttributesW(widen(folder).c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);
  EXPECT_EQ(dir.entries(), 2) << "no temporary file is left";
}

}  // namespace

namespace {

// The file's owner and rules as SDDL text, read back from the system.
std::string securityOf(const std::string& path) {
  PSECURITY_DESCRIPTOR sd = nullptr;
  PSID owner = nullptr;
  PACL dacl = nullptr;
  if (::GetNamedSecurityInfoW(widen(path).c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                              &owner, nullptr, &dacl, nullptr, &sd) != ERROR_SUCCESS) {
    return "unreadable";
  }
  wchar_t* text = nullptr;
  std::string out = "unconvertible";
  if (::ConvertSecurityDescriptorToStringSecurityDescriptorW(sd, SDDL_REVISION_1,
                                                             OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                                             &text, nullptr)) {
    out = narrow(text);
    ::LocalFree(text);
  }
  ::LocalFree(sd);
  return out;
}

}  // namespace

// The console's key file: made anew over whatever had its name, owned by
// the user, and open to nobody but the user, Administrators and SYSTEM.
TEST(WinFileSystem, APrivateFileIsMadeAnewForItsOwnerAlone) {
  WinFolder dir;
  DiskFileSystem fs;
  const std::optional<std::wstring> user = currentUserSidText();
  ASSERT_TRUE(user);
  const struct {
    const char* what;
    std::function<void(const std::string&)> plant;
  } cases[] = {
      {"nothing", [](const std::string&) {}},
      {"a file", [&](const std::string& p) { ASSERT_FALSE(fs.createNewFile(p, "an older, longer key\r\n", false)); }},
      {"a read-only file",
       [&](const std::string& p) {
         ASSERT_FALSE(fs.createNewFile(p, "kept?", false));
         ::SetFileAttributesW(widen(p).c_str(), FILE_ATTRIBUTE_READONLY);
       }},
  };
  for (const auto& c : cases) {
    const std::string key = dir.path() + "\\" + c.what + ".key";
    c.plant(key);
    const Error e = fs.writePrivateFile(key, "0123abcd");
    ASSERT_FALSE(e) << c.what << ": " << e.text();
    EXPECT_EQ(fs.readFile(key), "0123abcd") << c.what;
    EXPECT_TRUE(fs.isPlainFile(key)) << c.what;
    const std::string sddl = securityOf(key);
    // Wine keeps the owner and maps the rules onto the file's mode bits:
    // it reads back (A;;FA;;;SY)(A;;FA;;;<user>), without the protection
    // flag; Windows keeps the three rules as written, protected.
    EXPECT_EQ(sddl.rfind("O:" + narrow(*user) + "D:", 0), 0u) << c.what << ": " << sddl;
    for (const char* open : {";;;WD)", ";;;BU)", ";;;AU)", ";;;IU)"}) {
      EXPECT_EQ(sddl.find(open), std::string::npos) << c.what << ": " << sddl;
    }
  }

  // A folder of that name is an error, and stays as it was.
  const std::string folder = dir.path() + "\\폴더.key";
  ASSERT_TRUE(::CreateDirectoryW(widen(folder).c_str(), nullptr));
  ASSERT_FALSE(fs.createNewFile(folder + "\\inside", "x", false));
  EXPECT_TRUE(fs.writePrivateFile(folder, "0123abcd"));
  EXPECT_EQ(fs.readFile(folder + "\\inside"), "x");
  ::DeleteFileW(widen(folder + "\\inside").c_str());

  // A symbolic link is replaced, not followed. Wine's CreateSymbolicLinkW
  // answers TRUE and makes nothing; the end-to-end test plants a link of
  // the host's instead, which Wine shows as the file it leads to.
  const std::string target = dir.path() + "\\target.txt";
  const std::string link = dir.path() + "\\link.key";
  ASSERT_FALSE(fs.createNewFile(target, "the user's own", false));
  if (::CreateSymbolicLinkW(widen(link).c_str(), widen(target).c_str(), SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) &&
      fs.isExistFile(link)) {
    ASSERT_FALSE(fs.writePrivateFile(link, "0123abcd"));
    EXPECT_TRUE(fs.isPlainFile(link));
    EXPECT_EQ(fs.readFile(target), "the user's own");
  }
}

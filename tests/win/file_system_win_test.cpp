// Files through the wide API, in a folder whose name holds Hangul and blanks.
#include "data/file_system_win.h"

#include <gtest/gtest.h>
#include <windows.h>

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
  WinFileSystem fs;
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
  WinFileSystem fs;
  EXPECT_TRUE(fs.isExistFile(dir.path())) << "a folder counts as existing";
  EXPECT_FALSE(fs.isExistFile(fs.join(dir.path(), "missing")));
  EXPECT_FALSE(fs.isExistFile(fs.join(dir.path(), "missing\\deeper")));
  EXPECT_FALSE(fs.readFile(dir.path()));
}

TEST(WinFileSystem, APlainFileIsNeitherAFolderNorMissing) {
  WinFolder dir;
  WinFileSystem fs;
  const std::string path = fs.join(dir.path(), "ProcessEvent64.dll");
  ASSERT_FALSE(fs.createNewFile(path, "MZ", true));
  EXPECT_TRUE(fs.isPlainFile(path));
  EXPECT_FALSE(fs.isPlainFile(dir.path()));
  EXPECT_FALSE(fs.isPlainFile(fs.join(dir.path(), "missing")));
}

TEST(WinFileSystem, ReplacingAFileThatAnotherProgramHoldsOpenFailsAndKeepsIt) {
  WinFolder dir;
  WinFileSystem fs;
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
  WinFileSystem fs;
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

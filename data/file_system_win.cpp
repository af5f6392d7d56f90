// Files through the wide Windows API, so that paths with Hangul work.
#include "data/file_system.h"

#include <algorithm>
#include <atomic>

#include "win/security_win.h"
#include "win/system_error_win.h"
#include "win/unique_handle_win.h"
#include "win/win_text_win.h"

namespace {

// All of the bytes, in calls of at most 1 GiB; a call that writes nothing
// is a failure too.
Error writeAll(HANDLE file, std::string_view bytes, const std::string& name) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
    DWORD written = 0;
    if (!::WriteFile(file, bytes.data() + done, chunk, &written, nullptr) || written == 0) {
      return win32Error("write " + name);
    }
    done += written;
  }
  return Error::none();
}

// Writes bytes to a new unique file next to path, with the given rules
// (else the folder's); on success tmp names it.
Error writeTemporary(const std::string& path, std::string_view bytes, std::wstring& tmp,
                     SECURITY_ATTRIBUTES* security = nullptr) {
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    tmp = widen(path + ".tmp" + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(counter++));
    unique_file_handle file(
        ::CreateFileW(tmp.c_str(), GENERIC_WRITE, 0, security, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
      const DWORD code = ::GetLastError();
      if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS) continue;
      return win32Error("create " + narrow(tmp), code);
    }
    if (Error e = writeAll(file.get(), bytes, narrow(tmp))) {
      file.reset();
      ::DeleteFileW(tmp.c_str());
      return e;
    }
    if (!::FlushFileBuffers(file.get())) {
      const Error e = win32Error("flush " + narrow(tmp));
      file.reset();
      ::DeleteFileW(tmp.c_str());
      return e;
    }
    return Error::none();
  }
  return Error::of("no free temporary name next to " + path);
}

Error moveInPlace(const std::wstring& tmp, const std::string& path, DWORD flags) {
  if (::MoveFileExW(tmp.c_str(), widen(path).c_str(), flags | MOVEFILE_WRITE_THROUGH)) return Error::none();
  const Error e = win32Error("write " + path);
  ::DeleteFileW(tmp.c_str());
  return e;
}

// Takes the read-only mark off the name itself, through a handle that does
// not follow a link, so that a move may replace it.
void clearReadOnly(const std::wstring& name) {
  unique_file_handle file(::CreateFileW(name.c_str(), FILE_WRITE_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  FILE_BASIC_INFO info{};
  info.FileAttributes = FILE_ATTRIBUTE_NORMAL;
  if (file) (void)::SetFileInformationByHandle(file.get(), FileBasicInfo, &info, sizeof info);
}

}  // namespace

std::optional<std::string> DiskFileSystem::readFile(const std::string& path) {
  unique_file_handle file(::CreateFileW(widen(path).c_str(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return std::nullopt;
  std::string out;
  char buf[65536];
  for (;;) {
    DWORD n = 0;
    if (!::ReadFile(file.get(), buf, sizeof buf, &n, nullptr)) return std::nullopt;
    if (n == 0) break;
    out.append(buf, n);
  }
  return out;
}

Error DiskFileSystem::replaceFile(const std::string& path, std::string_view bytes, bool) {
  // Windows refuses to move a file over a read-only one; Wine moves it all
  // the same, so the attribute is honoured here on both.
  const DWORD attributes = ::GetFileAttributesW(widen(path).c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
    return win32Error("write " + path, ERROR_ACCESS_DENIED);
  std::wstring tmp;
  if (Error e = writeTemporary(path, bytes, tmp)) return e;
  return moveInPlace(tmp, path, MOVEFILE_REPLACE_EXISTING);
}

Error DiskFileSystem::createNewFile(const std::string& path, std::string_view bytes, bool) {
  // Without MOVEFILE_REPLACE_EXISTING the move fails when the name exists.
  std::wstring tmp;
  if (Error e = writeTemporary(path, bytes, tmp)) return e;
  return moveInPlace(tmp, path, 0);
}

Error DiskFileSystem::writePrivateFile(const std::string& path, std::string_view bytes) {
  const std::wstring name = widen(path);
  const DWORD existing = ::GetFileAttributesW(name.c_str());
  if (existing != INVALID_FILE_ATTRIBUTES && (existing & FILE_ATTRIBUTE_DIRECTORY) &&
      !(existing & FILE_ATTRIBUTE_REPARSE_POINT)) {
    return Error::of("write " + path + ": a folder has that name");
  }
  // Owner the user, not the Administrators group that an elevated token
  // gives its files; these rules alone, none taken from the folder.
  const std::optional<std::wstring> user = currentUserSidText();
  if (!user) return win32Error("find the user for " + path);
  const unique_security_descriptor sd =
      securityDescriptorFromSddl(L"O:" + *user + L"D:P(A;;FA;;;" + *user + L")(A;;FA;;;BA)(A;;FA;;;SY)");
  if (!sd) return win32Error("make the rules of " + path);
  SECURITY_ATTRIBUTES attributes{sizeof attributes, sd.get(), FALSE};
  // Made with CREATE_NEW under a name of its own beside the old one, then
  // moved over whatever has the name: a move replaces a file or a link
  // itself and never writes through a link. (Deleting the name first would
  // not do: Wine's DeleteFileW on a link of the host deletes its target.)
  std::wstring tmp;
  if (Error e = writeTemporary(path, bytes, tmp, &attributes)) return e;
  const DWORD flags = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
  if (::MoveFileExW(tmp.c_str(), name.c_str(), flags)) return Error::none();
  DWORD code = ::GetLastError();
  // Windows does not move over a read-only file; Wine does.
  if (code == ERROR_ACCESS_DENIED && existing != INVALID_FILE_ATTRIBUTES && (existing & FILE_ATTRIBUTE_READONLY)) {
    clearReadOnly(name);
    if (::MoveFileExW(tmp.c_str(), name.c_str(), flags)) return Error::none();
    code = ::GetLastError();
  }
  ::DeleteFileW(tmp.c_str());
  return win32Error("write " + path, code);
}

bool DiskFileSystem::isExistFile(const std::string& path) {
  if (::GetFileAttributesW(widen(path).c_str()) != INVALID_FILE_ATTRIBUTES) return true;
  const DWORD code = ::GetLastError();
  return code != ERROR_FILE_NOT_FOUND && code != ERROR_PATH_NOT_FOUND;
}

bool DiskFileSystem::isPlainFile(const std::string& path) {
  // The attributes of the name itself: a reparse point reports its own,
  // not those of what it leads to.
  const DWORD attributes = ::GetFileAttributesW(widen(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         !(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE));
}

Error DiskFileSystem::removeFile(const std::string& path) {
  return ::DeleteFileW(widen(path).c_str()) ? Error::none() : win32Error("remove " + path);
}

Error DiskFileSystem::appendFile(const std::string& path, std::string_view bytes) {
  // FILE_APPEND_DATA alone: every write goes to the end, whoever else
  // writes the file. Shared every way, so that a viewer that keeps the file
  // open for reading and writing does not shut the log out.
  unique_file_handle file(::CreateFileW(widen(path).c_str(), FILE_APPEND_DATA,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return win32Error("open " + path);
  return writeAll(file.get(), bytes, path);
}

std::optional<std::uint64_t> DiskFileSystem::fileSize(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!::GetFileAttributesExW(widen(path).c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
  if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return std::nullopt;
  return (std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
}

Error DiskFileSystem::renameFile(const std::string& from, const std::string& to) {
  if (::MoveFileExW(widen(from).c_str(), widen(to).c_str(), MOVEFILE_REPLACE_EXISTING)) return Error::none();
  return win32Error("rename " + from);
}

std::string DiskFileSystem::join(const std::string& dir, const std::string& name) const {
  if (dir.empty()) return name;
  return (dir.back() == '\\' || dir.back() == '/') ? dir + name : dir + "\\" + name;
}

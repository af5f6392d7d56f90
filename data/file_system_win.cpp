#include "data/file_system_win.h"

#include <algorithm>
#include <atomic>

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

// Writes bytes to a new unique file next to path; on success tmp names it.
Error writeTemporary(const std::string& path, std::string_view bytes, std::wstring& tmp) {
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    tmp = widen(path + ".tmp" + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(counter++));
    unique_file_handle file(
        ::CreateFileW(tmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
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

}  // namespace

std::optional<std::string> WinFileSystem::readFile(const std::string& path) {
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

Error WinFileSystem::replaceFile(const std::string& path, std::string_view bytes, bool) {
  // Windows refuses to move a file over a read-only one; Wine moves it all
  // the same, so the attribute is honoured here on both.
  const DWORD attributes = ::GetFileAttributesW(widen(path).c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
    return win32Error("write " + path, ERROR_ACCESS_DENIED);
  std::wstring tmp;
  if (Error e = writeTemporary(path, bytes, tmp)) return e;
  return moveInPlace(tmp, path, MOVEFILE_REPLACE_EXISTING);
}

Error WinFileSystem::createNewFile(const std::string& path, std::string_view bytes, bool) {
  // Without MOVEFILE_REPLACE_EXISTING the move fails when the name exists.
  std::wstring tmp;
  if (Error e = writeTemporary(path, bytes, tmp)) return e;
  return moveInPlace(tmp, path, 0);
}

bool WinFileSystem::isExistFile(const std::string& path) {
  if (::GetFileAttributesW(widen(path).c_str()) != INVALID_FILE_ATTRIBUTES) return true;
  const DWORD code = ::GetLastError();
  return code != ERROR_FILE_NOT_FOUND && code != ERROR_PATH_NOT_FOUND;
}

bool WinFileSystem::isPlainFile(const std::string& path) {
  // The attributes of the name itself: a reparse point reports its own,
  // not those of what it leads to.
  const DWORD attributes = ::GetFileAttributesW(widen(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         !(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE));
}

Error WinFileSystem::removeFile(const std::string& path) {
  return ::DeleteFileW(widen(path).c_str()) ? Error::none() : win32Error("remove " + path);
}

Error WinFileSystem::appendFile(const std::string& path, std::string_view bytes) {
  // FILE_APPEND_DATA alone: every write goes to the end, whoever else
  // writes the file. Shared every way, so that a viewer that keeps the file
  // open for reading and writing does not shut the log out.
  unique_file_handle file(::CreateFileW(widen(path).c_str(), FILE_APPEND_DATA,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return win32Error("open " + path);
  return writeAll(file.get(), bytes, path);
}

std::optional<std::uint64_t> WinFileSystem::fileSize(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!::GetFileAttributesExW(widen(path).c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
  if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return std::nullopt;
  return (std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
}

Error WinFileSystem::renameFile(const std::string& from, const std::string& to) {
  if (::MoveFileExW(widen(from).c_str(), widen(to).c_str(), MOVEFILE_REPLACE_EXISTING)) return Error::none();
  return win32Error("rename " + from);
}

std::string WinFileSystem::join(const std::string& dir, const std::string& name) const {
  if (dir.empty()) return name;
  return (dir.back() == '\\' || dir.back() == '/') ? dir + name : dir + "\\" + name;
}

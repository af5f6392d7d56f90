// Files on a POSIX system: the native build's tools and tests.
#include "data/file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace {

// strerror reads errno when this runs, so callers build the error before a cleanup call such as
// unlink can overwrite errno.
Error errnoError(const std::string& what) { return Error::of(what + ": " + std::strerror(errno)); }

// All of the bytes, however many calls it takes; a call that writes
// nothing is a failure too, never a reason to try for good.
Error writeAll(int fd, std::string_view bytes, const std::string& name) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    // A write may take fewer bytes than asked, so the next call starts at done.
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    // Interrupted before writing anything, so the same range is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return errnoError("write " + name);
    done += static_cast<std::size_t>(n);
  }
  return Error::none();
}

// Writes bytes to a new unique file next to path and returns its name.
Error writeTemporary(const std::string& path, std::string_view bytes, bool executable, std::string& tmp) {
  // Shared by every call in the process, and atomic so that concurrent calls never draw the same
  // number. The pid in the name keeps processes apart.
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    tmp = path + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    // O_EXCL makes the open fail on any existing name, so an old file is never reused. EEXIST
    // moves on to the next counter value, up to 100 names.
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, executable ? 0755 : 0644);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return errnoError("create " + tmp);
    }
    if (Error e = writeAll(fd, bytes, tmp)) {
      ::close(fd);
      ::unlink(tmp.c_str());
      return e;
    }
    // The bytes reach the disk before the caller puts the file in place, so the target holds
    // either old or new content.
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
      const Error e = errnoError("flush " + tmp);
      ::unlink(tmp.c_str());
      return e;
    }
    // On success the temporary file stays, and the caller must rename, link or remove it.
    return Error::none();
  }
  return Error::of("no free temporary name next to " + path);
}

}  // namespace

std::optional<std::string> DiskFileSystem::readFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string out;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return out;
}

Error DiskFileSystem::replaceFile(const std::string& path, std::string_view bytes, bool executable) {
  std::string tmp;
  if (Error e = writeTemporary(path, bytes, executable, tmp)) return e;
  // The temporary file sits in path's folder, so rename swaps the name in one step and replaces
  // any existing file.
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    const Error e = errnoError("replace " + path);
    ::unlink(tmp.c_str());
    return e;
  }
  return Error::none();
}

Error DiskFileSystem::createNewFile(const std::string& path, std::string_view bytes, bool executable) {
  std::string tmp;
  if (Error e = writeTemporary(path, bytes, executable, tmp)) return e;
  // link() fails when the name exists, so an existing file is never replaced.
  const int linked = ::link(tmp.c_str(), path.c_str());
  // The link gives path the same content, and then the temporary name is dropped whether the link
  // worked or not.
  const Error e = linked != 0 ? errnoError("create " + path) : Error::none();
  ::unlink(tmp.c_str());
  return e;
}

Error DiskFileSystem::writePrivateFile(const std::string& path, std::string_view bytes) {
  // Between the unlink and the O_EXCL open another program may make the name again. EEXIST then
  // starts a new round, and after three rounds the call gives up.
  for (int attempt = 0; attempt < 3; ++attempt) {
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0) {
      if (S_ISDIR(st.st_mode)) return Error::of("write " + path + ": a folder has that name");
      // The name goes, a link too; what a link leads to stays as it is.
      if (::unlink(path.c_str()) != 0 && errno != ENOENT) return errnoError("remove " + path);
    }
    // O_EXCL with O_NOFOLLOW never opens an existing file and never follows a link. Mode 0600 lets
    // only the owner read or write.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return errnoError("create " + path);
    }
    Error e = writeAll(fd, bytes, path);
    // The first error is kept, and a later one does not replace it.
    if (!e && ::fsync(fd) != 0) e = errnoError("flush " + path);
    if (::close(fd) != 0 && !e) e = errnoError("close " + path);
    // A file whose bytes did not all reach the disk is removed, not left half written.
    if (e) ::unlink(path.c_str());
    return e;
  }
  return Error::of("write " + path + ": another program makes that name again and again");
}

bool DiskFileSystem::isExistFile(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) return true;
  // ENOTDIR means a part of the path is a file, so the path cannot exist. Any other error, such as
  // EACCES, counts as existing.
  return errno != ENOENT && errno != ENOTDIR;
}

bool DiskFileSystem::isPlainFile(const std::string& path) {
  struct stat st;
  // lstat describes the name itself, so a symbolic link to a regular file gives false.
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

Error DiskFileSystem::removeFile(const std::string& path) {
  return ::unlink(path.c_str()) == 0 ? Error::none() : errnoError("remove " + path);
}

Error DiskFileSystem::appendFile(const std::string& path, std::string_view bytes) {
  // O_APPEND puts every write at the current end, even when another process writes too. The file
  // is made with 0644 when missing.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return errnoError("open " + path);
  if (Error e = writeAll(fd, bytes, path)) {
    ::close(fd);
    return e;
  }
  return ::close(fd) == 0 ? Error::none() : errnoError("close " + path);
}

std::optional<std::uint64_t> DiskFileSystem::fileSize(const std::string& path) {
  struct stat st;
  // stat follows links, so a link to a regular file reports that file's size. A folder or device
  // gives nothing.
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return static_cast<std::uint64_t>(st.st_size);
}

Error DiskFileSystem::renameFile(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0 ? Error::none() : errnoError("rename " + from);
}

std::string DiskFileSystem::join(const std::string& dir, const std::string& name) const {
  if (dir.empty()) return name;
  // For example, ("a","b") and ("a/","b") both give "a/b", and an empty dir gives "b".
  return dir.back() == '/' ? dir + name : dir + "/" + name;
}

#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

// Files as the program uses them. Paths are UTF-8 text; a relative path is
// taken relative to the working directory.
class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // The whole file, or nothing when it cannot be read.
  virtual std::optional<std::string> readFile(const std::string& path) = 0;

  // Writes the whole file to a temporary file in the same folder and puts
  // it in place of the old one in one step, so that the path always holds
  // either the old or the new content.
  virtual Error replaceFile(const std::string& path, std::string_view bytes, bool executable) = 0;

  // Writes a file that does not exist yet, whole or not at all; an existing
  // file of that path is never touched (the call then fails).
  virtual Error createNewFile(const std::string& path, std::string_view bytes, bool executable) = 0;

  // Writes a file of its own anew, readable by its owner (the user this
  // process runs as) and Administrators alone, with no rules taken from its
  // folder. Whatever had the name before, a file or a link, is replaced
  // itself and never written through; a folder of that name is an error.
  virtual Error writePrivateFile(const std::string& path, std::string_view bytes) = 0;

  // False only when the path or a folder on it does not exist; any other
  // outcome, a folder or a denied access too, counts as existing.
  virtual bool isExistFile(const std::string& path) = 0;

  // A file of its own, as opened without following anything: not a folder,
  // a link (symbolic link, junction or other reparse point) or a device.
  virtual bool isPlainFile(const std::string& path) = 0;

  virtual Error removeFile(const std::string& path) = 0;

  // Adds the bytes at the end of the file, which is made when missing. Other
  // programs may read the file meanwhile.
  virtual Error appendFile(const std::string& path, std::string_view bytes) = 0;

  // The file's size in bytes; nothing when it is missing or cannot be asked.
  virtual std::optional<std::uint64_t> fileSize(const std::string& path) = 0;

  // Gives the file a new name, in place of any file of that name.
  virtual Error renameFile(const std::string& from, const std::string& to) = 0;

  virtual std::string join(const std::string& dir, const std::string& name) const = 0;
};

// The files on disk: through the wide Windows API in the Windows build, so
// that paths with Hangul work (file_system_win.cpp), and through POSIX in
// the native one (file_system_posix.cpp).
class DiskFileSystem final : public FileSystem {
 public:
  std::optional<std::string> readFile(const std::string& path) override;
  Error replaceFile(const std::string& path, std::string_view bytes, bool executable) override;
  Error createNewFile(const std::string& path, std::string_view bytes, bool executable) override;
  Error writePrivateFile(const std::string& path, std::string_view bytes) override;
  bool isExistFile(const std::string& path) override;
  bool isPlainFile(const std::string& path) override;
  Error removeFile(const std::string& path) override;
  Error appendFile(const std::string& path, std::string_view bytes) override;
  std::optional<std::uint64_t> fileSize(const std::string& path) override;
  Error renameFile(const std::string& from, const std::string& to) override;
  std::string join(const std::string& dir, const std::string& name) const override;
};

// The last element of a path, with either separator.
std::string lastPathElement(std::string_view path);
// Everything before the last separator; empty when there is none.
std::string directoryPart(std::string_view path);

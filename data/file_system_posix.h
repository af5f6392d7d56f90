/*
 * Declares PosixFileSystem, a final FileSystem that overrides all eleven of its operations. It can
 * be passed wherever a FileSystem& is taken, such as loadConfig, and reads, writes and checks
 * files through those overrides.
 */
#pragma once

#include "data/file_system.h"

class PosixFileSystem final : public FileSystem {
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

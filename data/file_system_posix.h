#pragma once

#include "data/file_system.h"

class PosixFileSystem final : public FileSystem {
 public:
  std::optional<std::string> readFile(const std::string& path) override;
  Error replaceFile(const std::string& path, std::string_view bytes, bool executable) override;
  Error createNewFile(const std::string& path, std::string_view bytes, bool executable) override;
  bool isExistFile(const std::string& path) override;
  Error removeFile(const std::string& path) override;
  std::string join(const std::string& dir, const std::string& name) const override;
};

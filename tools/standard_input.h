#pragma once

// Standard input, read whole: a file of known size in one block (mapped
// where the system can), anything else until its end.

#include <string>
#include <string_view>

class StandardInput {
 public:
  StandardInput();
  ~StandardInput();
  StandardInput(const StandardInput&) = delete;
  StandardInput& operator=(const StandardInput&) = delete;

  std::string_view text() const { return mapped_ ? std::string_view(mapped_, mappedSize_) : std::string_view(read_); }

 private:
  const char* mapped_ = nullptr;
  std::size_t mappedSize_ = 0;
  std::string read_;
};

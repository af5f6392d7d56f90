#pragma once

#include <string>
#include <utility>

// The program's error result: operations return one instead of throwing, and
// most callers look at it only to decide whether to go on.
class Error {
 public:
  Error() = default;
  static Error none() { return Error(); }
  static Error of(std::string text) { return Error(std::move(text)); }
  // A failure because a file that the operation needs is not there.
  static Error missingFile(std::string text) {
    Error e(std::move(text));
    e.missingFile_ = true;
    return e;
  }

  explicit operator bool() const { return failed_; }
  bool failed() const { return failed_; }
  const std::string& text() const { return text_; }
  bool isMissingFile() const { return missingFile_; }

 private:
  explicit Error(std::string text) : failed_(true), text_(std::move(text)) {}
  bool failed_ = false;
  bool missingFile_ = false;
  std::string text_;
};

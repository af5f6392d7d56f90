#include "tools/standard_input.h"

#include <sys/stat.h>

#include <cstdio>

#ifdef _WIN32
#include <io.h>
#else
#include <sys/mman.h>
#endif

namespace {

// The size of standard input where it is a file; 0 for anything else.
std::size_t fileSize() {
#ifdef _WIN32
  struct _stat64 info {};
  const bool file = _fstat64(_fileno(stdin), &info) == 0 && (info.st_mode & _S_IFMT) == _S_IFREG;
#else
  struct stat info {};
  const bool file = fstat(fileno(stdin), &info) == 0 && S_ISREG(info.st_mode);
#endif
  return file && info.st_size > 0 ? static_cast<std::size_t>(info.st_size) : 0;
}

}  // namespace

StandardInput::StandardInput() {
  const std::size_t size = fileSize();
#ifndef _WIN32
  // A file read from its start is mapped rather than copied: its pages come
  // from the cache as they are.
  if (size > 0 && std::ftell(stdin) == 0) {
    int flags = MAP_PRIVATE;
#ifdef MAP_POPULATE
    flags |= MAP_POPULATE;
#endif
    void* view = mmap(nullptr, size, PROT_READ, flags, fileno(stdin), 0);
    if (view != MAP_FAILED) {
      mapped_ = static_cast<const char*>(view);
      mappedSize_ = size;
      return;
    }
  }
#endif
  read_.resize(size > 0 ? size : std::size_t{1} << 16);
  std::size_t used = 0;
  for (;;) {
    used += std::fread(read_.data() + used, 1, read_.size() - used, stdin);
    if (used < read_.size()) break;  // the end, or an error
    // Full: there may be more, from a file that grew or a pipe.
    const int next = std::fgetc(stdin);
    if (next == EOF) break;
    read_.resize(read_.size() * 2);
    read_[used++] = static_cast<char>(next);
  }
  read_.resize(used);
}

StandardInput::~StandardInput() {
#ifndef _WIN32
  if (mapped_) munmap(const_cast<char*>(mapped_), mappedSize_);
#endif
}

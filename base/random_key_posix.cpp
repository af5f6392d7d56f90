#include <sys/random.h>

#include <cerrno>

#include "base/random_key.h"

bool systemRandomBytes(unsigned char* out, std::size_t size) {
  // getrandom hands out at most 32 MiB a call and may be cut short by a
  // signal; it blocks only until the kernel's pool is first seeded.
  while (size > 0) {
    const ssize_t got = ::getrandom(out, size, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    out += got;
    size -= static_cast<std::size_t>(got);
  }
  return true;
}

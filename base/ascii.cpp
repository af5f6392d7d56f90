/*
 * Whole-string helpers built on the one-byte `asciiLower`. Bytes outside A-Z, UTF-8 among them,
 * stay as they are.
 */
#include "base/ascii.h"

#include <cstddef>

std::string asciiLower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = asciiLower(c);
  return lower;
}

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (asciiLower(a[i]) != asciiLower(b[i])) return false;
  }
  return true;
}

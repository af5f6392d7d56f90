/*
 * Draws random bytes from the system and writes them as lower-case hex, two digits per byte with
 * the high nibble first (0x3a gives "3a"), and compares secrets without stopping at the first
 * difference.
 */
#include "base/random_key.h"

#include <vector>

std::optional<std::string> randomHexKey(std::size_t bytes) {
  std::vector<unsigned char> raw(bytes);
  if (!systemRandomBytes(raw.data(), raw.size())) return std::nullopt;
  static const char digits[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes * 2);
  for (const unsigned char b : raw) {
    text += digits[b >> 4];
    text += digits[b & 15];
  }
  // The raw bytes go; only their text form is kept by the caller.
  for (unsigned char& b : raw) *static_cast<volatile unsigned char*>(&b) = 0;
  return text;
}

bool sameSecret(std::string_view expected, std::string_view presented) {
  if (expected.empty() || presented.size() != expected.size()) return false;
  // Differences are ORed over every byte, so the loop's length depends only on the size.
  unsigned char difference = 0;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    difference |= static_cast<unsigned char>(expected[i] ^ presented[i]);
  }
  return difference == 0;
}

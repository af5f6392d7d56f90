/*
 * Decodes and checks UTF-8 one code point at a time and encodes code points back; validation and
 * sanitising skip ASCII runs quickly with asciiRun and decode only the bytes between them.
 */
#include "base/utf8.h"

#include <cstring>

namespace utf8 {

std::size_t asciiRun(std::string_view text, std::size_t pos) {
  std::size_t end = pos;
  // Eight bytes at a time while none has its top bit set.
  while (end + 8 <= text.size()) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + end, 8);
    if (word & 0x8080808080808080ull) break;
    end += 8;
  }
  while (end < text.size() && static_cast<unsigned char>(text[end]) < 0x80) ++end;
  return end - pos;
}

bool isValid(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    pos += asciiRun(text, pos);
    if (pos == text.size()) break;
    const Step step = decode(text, pos);
    if (!step.valid) return false;
    pos += step.width;
  }
  return true;
}

Step decode(std::string_view text, std::size_t pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char b0 = byte(pos);
  if (b0 < 0x80) return {b0, 1, true};
  const Step invalid{kReplacement, 1, false};

  std::size_t width;
  char32_t cp;
  char32_t min;
  // C0 and C1 are left out because any two-byte sequence they start is overlong, and lead bytes
  // above F4 would exceed U+10FFFF.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    width = 2, cp = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    width = 3, cp = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    width = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return invalid;
  }
  if (pos + width > text.size()) return invalid;
  for (std::size_t i = 1; i < width; ++i) {
    const unsigned char b = byte(pos + i);
    if ((b & 0xC0) != 0x80) return invalid;
    // For C3 A9: cp starts at 0x03, then (0x03 << 6) | 0x29 = 0xE9, with width 2.
    cp = (cp << 6) | (b & 0x3F);
  }
  // min rejects overlong forms: E0 80 80 assembles to 0, which is below 0x800.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return invalid;
  return {cp, width, true};
}

std::string sanitize(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t ascii = asciiRun(text, pos);
    out.append(text.substr(pos, ascii));
    pos += ascii;
    if (pos == text.size()) break;
    const Step step = decode(text, pos);
    if (step.valid) {
      out.append(text.substr(pos, step.width));
    } else {
      append(out, kReplacement);
    }
    pos += step.width;
  }
  return out;
}

// Expects cp at most U+10FFFF; the branches pick one to four bytes by its magnitude.
void append(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace utf8

#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace utf8 {

constexpr char32_t kReplacement = 0xFFFD;

// One step of decoding. An invalid byte (a stray continuation byte, a
// truncated or overlong sequence, a surrogate, a value above U+10FFFF)
// decodes as U+FFFD with width 1, so every such byte counts on its own.
struct Step {
  char32_t codePoint;
  std::size_t width;
  bool valid;
};

Step decode(std::string_view text, std::size_t pos);

// Whether every byte of the text is part of valid UTF-8.
bool isValid(std::string_view text);

// The length of the run of ASCII bytes at pos.
std::size_t asciiRun(std::string_view text, std::size_t pos);

// The text with each byte that is not part of valid UTF-8 replaced by U+FFFD.
std::string sanitize(std::string_view text);

void append(std::string& out, char32_t codePoint);

}  // namespace utf8

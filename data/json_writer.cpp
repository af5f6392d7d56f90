#include "data/json_writer.h"

#include <array>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "base/utf8.h"

namespace json {

namespace {

// What an ASCII byte is written as: 0 for itself, else the character after
// the backslash of its short escape, or 'u' for a \u00XX escape.
constexpr auto kAsciiEscapes = [] {
  std::array<char, 128> table{};
  for (int c = 0; c < 0x20; ++c) table[c] = 'u';
  table['\n'] = 'n';
  table['\r'] = 'r';
  table['\t'] = 't';
  table['"'] = '"';
  table['\\'] = '\\';
  table['<'] = table['>'] = table['&'] = 'u';
  return table;
}();

void writeEscape(std::string& out, char32_t cp) {
  static const char kHex[] = "0123456789abcdef";
  char escape[6] = {'\\', 'u'};
  for (int i = 0; i < 4; ++i) escape[2 + i] = kHex[(cp >> (12 - 4 * i)) & 0xF];
  out.append(escape, sizeof escape);
}

// The length of the run at pos of ASCII bytes written as they are.
std::size_t plainAscii(std::string_view text, std::size_t pos) {
  const std::size_t from = pos;
#ifdef __SSE2__
  // Sixteen bytes at a time. A signed compare with 0x20 catches the control
  // characters and every byte from 0x80 on, which the caller looks at.
  const __m128i space = _mm_set1_epi8(0x20);
  const __m128i quote = _mm_set1_epi8('"'), backslash = _mm_set1_epi8('\\');
  const __m128i less = _mm_set1_epi8('<'), greater = _mm_set1_epi8('>'), amp = _mm_set1_epi8('&');
  for (; pos + 16 <= text.size(); pos += 16) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + pos));
    const __m128i stop = _mm_or_si128(
        _mm_or_si128(_mm_cmplt_epi8(s, space), _mm_or_si128(_mm_cmpeq_epi8(s, quote), _mm_cmpeq_epi8(s, backslash))),
        _mm_or_si128(_mm_cmpeq_epi8(s, less), _mm_or_si128(_mm_cmpeq_epi8(s, greater), _mm_cmpeq_epi8(s, amp))));
    if (const int found = _mm_movemask_epi8(stop)) return pos + __builtin_ctz(found) - from;
  }
#endif
  while (pos < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[pos]);
    if (c >= 0x80 || kAsciiEscapes[c] != 0) break;
    ++pos;
  }
  return pos - from;
}

// The width of the UTF-8 sequence at pos when it is written as it is: a
// valid one other than U+2028 and U+2029; 0 for any other.
std::size_t plainSequence(std::string_view text, std::size_t pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[pos + i]); };
  const std::size_t left = text.size() - pos;
  const unsigned char b0 = byte(0);
  const auto continuation = [&](std::size_t i) { return (byte(i) & 0xC0) == 0x80; };
  if (b0 >= 0xC2 && b0 <= 0xDF) return left >= 2 && continuation(1) ? 2 : 0;
  if (b0 >= 0xE0 && b0 <= 0xEF) {
    if (left < 3 || !continuation(1) || !continuation(2)) return 0;
    const unsigned char b1 = byte(1);
    if (b0 == 0xE0 && b1 < 0xA0) return 0;                                           // overlong
    if (b0 == 0xED && b1 >= 0xA0) return 0;                                          // a surrogate
    if (b0 == 0xE2 && b1 == 0x80 && (byte(2) == 0xA8 || byte(2) == 0xA9)) return 0;  // U+2028, U+2029
    return 3;
  }
  if (b0 >= 0xF0 && b0 <= 0xF4) {
    if (left < 4 || !continuation(1) || !continuation(2) || !continuation(3)) return 0;
    const unsigned char b1 = byte(1);
    if (b0 == 0xF0 && b1 < 0x90) return 0;  // overlong
    if (b0 == 0xF4 && b1 > 0x8F) return 0;  // above U+10FFFF
    return 4;
  }
  return 0;
}

}  // namespace

void writeString(std::string& out, std::string_view text) {
  out += '"';
  std::size_t pos = 0;
  while (pos < text.size()) {
    // The run of bytes written as they are, appended at once.
    std::size_t end = pos;
    for (;;) {
      end += plainAscii(text, end);
      if (end == text.size() || static_cast<unsigned char>(text[end]) < 0x80) break;
      const std::size_t width = plainSequence(text, end);
      if (width == 0) break;
      end += width;
    }
    out.append(text.data() + pos, end - pos);
    pos = end;
    if (pos == text.size()) break;

    const unsigned char c = static_cast<unsigned char>(text[pos]);
    if (c < 0x80) {
      const char escape = kAsciiEscapes[c];
      if (escape == 'u') {
        writeEscape(out, c);
      } else {
        out += '\\';
        out += escape;
      }
      ++pos;
    } else {
      const utf8::Step step = utf8::decode(text, pos);
      writeEscape(out, step.codePoint);
      pos += step.width;
    }
  }
  out += '"';
}

}  // namespace json

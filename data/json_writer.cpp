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

// The bytes below the first one written as itself are all escaped, so that
// one compare finds them; the escaped bytes above it are compared one by one.
constexpr unsigned char kFirstPlain = [] {
  unsigned char c = 0;
  while (kAsciiEscapes[c] != 0) ++c;
  return c;
}();
constexpr std::size_t kEscapedAbovePlainCount = [] {
  std::size_t n = 0;
  for (int c = kFirstPlain; c < 0x80; ++c) n += kAsciiEscapes[c] != 0 ? 1 : 0;
  return n;
}();
constexpr auto kEscapedAbovePlain = [] {
  std::array<char, kEscapedAbovePlainCount> chars{};
  std::size_t n = 0;
  for (int c = kFirstPlain; c < 0x80; ++c) {
    if (kAsciiEscapes[c] != 0) chars[n++] = static_cast<char>(c);
  }
  return chars;
}();

// The length of the run at pos of ASCII bytes written as they are.
std::size_t plainAscii(std::string_view text, std::size_t pos) {
  const std::size_t from = pos;
#ifdef __SSE2__
  // Sixteen bytes at a time. A signed compare with the first plain byte
  // catches the control characters and every byte from 0x80 on, which the
  // caller looks at.
  const __m128i firstPlain = _mm_set1_epi8(static_cast<char>(kFirstPlain));
  for (; pos + 16 <= text.size(); pos += 16) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + pos));
    __m128i stop = _mm_cmplt_epi8(s, firstPlain);
    for (const char c : kEscapedAbovePlain) stop = _mm_or_si128(stop, _mm_cmpeq_epi8(s, _mm_set1_epi8(c)));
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
      const utf8::Step step = utf8::decode(text, end);
      if (!step.valid || step.codePoint == 0x2028 || step.codePoint == 0x2029) break;
      end += step.width;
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

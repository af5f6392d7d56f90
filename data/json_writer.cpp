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

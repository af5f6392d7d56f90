#include "data/json_writer.h"

#include <array>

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

}  // namespace

void writeString(std::string& out, std::string_view text) {
  out += '"';
  std::size_t pos = 0;
  while (pos < text.size()) {
    // The run of bytes written as they are, appended at once.
    std::size_t end = pos;
    while (end < text.size()) {
      const unsigned char c = static_cast<unsigned char>(text[end]);
      if (c < 0x80) {
        if (kAsciiEscapes[c] != 0) break;
        ++end;
        continue;
      }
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

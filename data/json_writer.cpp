#include "data/json_writer.h"

#include "base/utf8.h"

namespace json {

namespace {

void writeEscape(std::string& out, char32_t cp) {
  static const char kHex[] = "0123456789abcdef";
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(cp >> shift) & 0xF];
}

}  // namespace

void writeString(std::string& out, std::string_view text) {
  out += '"';
  std::size_t pos = 0;
  while (pos < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[pos]);
    if (c < 0x80) {
      switch (c) {
        case '"':
          out += "\\\"";
          break;
        case '\\':
          out += "\\\\";
          break;
        case '\n':
          out += "\\n";
          break;
        case '\r':
          out += "\\r";
          break;
        case '\t':
          out += "\\t";
          break;
        case '<':
        case '>':
        case '&':
          writeEscape(out, c);
          break;
        default:
          if (c < 0x20) {
            writeEscape(out, c);
          } else {
            out += static_cast<char>(c);
          }
      }
      ++pos;
      continue;
    }
    const utf8::Step step = utf8::decode(text, pos);
    if (!step.valid || step.codePoint == 0x2028 || step.codePoint == 0x2029) {
      writeEscape(out, step.codePoint);
    } else {
      out.append(text.substr(pos, step.width));
    }
    pos += step.width;
  }
  out += '"';
}

}  // namespace json

/*
 * Escapes text for XML after making it valid UTF-8.
 */
#include "base/xml_text.h"

#include "base/utf8.h"

std::string xmlText(std::string_view text) {
  std::string out;
  for (char c : utf8::sanitize(text)) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        // C0 controls other than tab, LF and CR are dropped; bytes at or above 0x80 pass through,
        // already valid after sanitize.
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r') break;
        out += c;
    }
  }
  return out;
}

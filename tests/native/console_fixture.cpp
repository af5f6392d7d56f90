/*
 * Builds a URL query string from form fields, percent-encoding every byte outside letters, digits
 * and "-_.~" with uppercase hex and joining the name=value pairs with '&'.
 */
#include "tests/native/console_fixture.h"

std::string encodeQuery(const FormFields& fields) {
  static const char* hex = "0123456789ABCDEF";
  auto escape = [](const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
      if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
          c == '.' || c == '~') {
        out += static_cast<char>(c);
      } else {
        out += '%';
        // High nibble, then low: a space, 0x20, becomes %20.
        out += hex[c >> 4];
        out += hex[c & 15];
      }
    }
    return out;
  };
  std::string query;
  for (const auto& [name, value] : fields) {
    if (!query.empty()) query += '&';
    query += escape(name) + "=" + escape(value);
  }
  return query;
}

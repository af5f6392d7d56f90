/*
 * Turns a Windows or slash-separated path into a file: URL. Backslashes become slashes and other
 * bytes outside the kept set are percent-encoded.
 */
#include "base/file_url.h"

#include "base/ascii.h"

std::string fileUrl(std::string_view path, NonAsciiBytes nonAscii) {
  if (path.empty()) return {};
  const auto separator = [](char c) { return c == '\\' || c == '/'; };
  std::string url = "file:";
  const bool share = path.size() > 1 && separator(path[0]) && separator(path[1]);
  url += share ? "" : (separator(path[0]) ? "//" : "///");
  static const char hex[] = "0123456789ABCDEF";
  for (const char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\\') {
      url += '/';
    } else if ((byte >= 0x80 && nonAscii == NonAsciiBytes::keep) || isAsciiAlnum(c) ||
               std::string_view("-._~/:").find(c) != std::string_view::npos) {
      url += c;
    } else {
      // Example: a space gives "%20", and byte 0xEA gives "%EA" unless `keep` is chosen.
      url += '%';
      url += hex[byte >> 4];
      url += hex[byte & 15];
    }
  }
  return url;
}

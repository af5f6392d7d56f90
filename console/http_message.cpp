/*
 * Turns a request's query and form body into fields, and looks up headers and fields by name.
 * readParameters fills params: it decodes the body only for a form-encoded POST, PUT or PATCH,
 * then appends the query's fields after it. Because param returns the first match, a body field
 * wins over a query field of the same name. Header lookups scan in order: the request's by exact
 * lower-case name, the reply's ignoring letter case.
 */
#include "console/http_message.h"

#include "base/ascii.h"

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

namespace {

bool carriesFormBody(const HttpRequest& request) {
  if (request.method != "POST" && request.method != "PUT" && request.method != "PATCH") return false;
  const std::string* type = request.header("content-type");
  if (!type) return false;
  std::string_view media(*type);
  // Parameters after ';' are dropped, so "application/x-www-form-urlencoded; charset=UTF-8" still
  // counts.
  media = trimmed(media.substr(0, media.find(';')));
  return equalsIgnoringAsciiCase(media, "application/x-www-form-urlencoded");
}

}  // namespace

std::string HttpRequest::param(std::string_view name) const {
  for (const auto& [key, value] : params) {
    if (key == name) return value;
  }
  return {};
}

const std::string* HttpRequest::header(std::string_view lowerName) const {
  for (const auto& [key, value] : headers) {
    if (key == lowerName) return &value;
  }
  return nullptr;
}

void HttpReply::setHeader(const std::string& name, std::string value) {
  for (auto& [key, existing] : headers) {
    // An existing header of that name is replaced in place, keeping its position and spelling; a
    // new name goes to the end.
    if (equalsIgnoringAsciiCase(key, name)) {
      existing = std::move(value);
      return;
    }
  }
  headers.emplace_back(name, std::move(value));
}

const std::string* HttpReply::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (equalsIgnoringAsciiCase(key, name)) return &value;
  }
  return nullptr;
}

bool percentDecode(std::string_view text, std::string& out, bool plusIsBlank) {
  out.clear();
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '%') {
      const int high = i + 1 < text.size() ? hexValue(text[i + 1]) : -1;
      const int low = i + 2 < text.size() ? hexValue(text[i + 2]) : -1;
      // An escape needs two hex digits: "%41" gives 'A' (4*16+1 = 65), while "%4" at the end or
      // "%G1" fails the whole piece.
      if (high < 0 || low < 0) return false;
      out += static_cast<char>(high * 16 + low);
      i += 2;
    } else if (c == '+' && plusIsBlank) {
      out += ' ';
    } else {
      out += c;
    }
  }
  return true;
}

FormFields decodeFormFields(std::string_view text) {
  FormFields fields;
  std::string key;
  std::string value;
  while (!text.empty()) {
    const std::size_t end = text.find('&');
    const std::string_view field = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (field.empty()) continue;
    const std::size_t equals = field.find('=');
    const std::string_view rawKey = field.substr(0, equals);
    // A field without '=' is a name with an empty value: "a=1&&b" gives a=1 and b=, with the empty
    // middle field skipped.
    const std::string_view rawValue = equals == std::string_view::npos ? std::string_view() : field.substr(equals + 1);
    if (!percentDecode(rawKey, key, true) || !percentDecode(rawValue, value, true)) continue;
    fields.emplace_back(key, value);
  }
  return fields;
}

void readParameters(HttpRequest& request) {
  request.params.clear();
  if (carriesFormBody(request)) request.params = decodeFormFields(request.body);
  FormFields fromQuery = decodeFormFields(request.query);
  request.params.insert(request.params.end(), std::make_move_iterator(fromQuery.begin()),
                        std::make_move_iterator(fromQuery.end()));
}

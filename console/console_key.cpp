#include "console/console_key.h"

namespace {

// Calls take(value) for every cookie of the name in a Cookie field
// ("a=1; b=2"); a value in double quotes is taken without them.
template <typename Take>
void eachCookie(std::string_view field, std::string_view name, Take take) {
  while (!field.empty()) {
    const std::size_t end = field.find(';');
    const std::string_view pair = trimmed(field.substr(0, end));
    field = end == std::string_view::npos ? std::string_view() : field.substr(end + 1);
    const std::size_t equals = pair.find('=');
    if (equals == std::string_view::npos || trimmed(pair.substr(0, equals)) != name) continue;
    std::string_view value = trimmed(pair.substr(equals + 1));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    take(value);
  }
}

}  // namespace

bool sameKey(std::string_view expected, std::string_view presented) {
  if (expected.empty() || presented.size() != expected.size()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    difference |= static_cast<unsigned char>(expected[i] ^ presented[i]);
  }
  return difference == 0;
}

bool carriesKey(const HttpRequest& request, std::string_view key) {
  // Every copy is looked at, so that the time taken says nothing of which
  // one matched.
  bool found = false;
  for (const auto& [name, value] : request.headers) {
    if (name == kKeyHeaderName) {
      found |= sameKey(key, trimmed(value));
    } else if (name == "cookie") {
      eachCookie(value, kKeyCookieName, [&](std::string_view v) { found |= sameKey(key, v); });
    }
  }
  return found;
}

bool queryCarriesKey(const HttpRequest& request, std::string_view key) {
  bool found = false;
  for (const auto& [name, value] : decodeFormFields(request.query)) {
    if (name == kKeyQueryName) found |= sameKey(key, value);
  }
  return found;
}

std::string keyCookie(std::string_view key) {
  return std::string(kKeyCookieName) + "=" + std::string(key) + "; HttpOnly; SameSite=Strict; Path=/";
}

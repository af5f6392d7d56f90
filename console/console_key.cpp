#include "console/console_key.h"

#include "base/random_key.h"

bool carriesKey(const HttpRequest& request, std::string_view key) {
  // Every copy is looked at, so that the time taken says nothing of which
  // one matched.
  bool found = false;
  for (const auto& [name, value] : request.headers) {
    if (name == kKeyHeaderName) found |= sameSecret(key, trimmed(value));
  }
  return found;
}

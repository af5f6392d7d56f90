#pragma once

// What the JSON writer promises of every text it writes: valid UTF-8 with no
// raw control character, and nothing that a page could read as markup or as
// a line end inside a script.

#include <string_view>

#include "base/utf8.h"

namespace fuzz {

inline bool pageSafe(std::string_view written) {
  for (std::size_t pos = 0; pos < written.size();) {
    const utf8::Step step = utf8::decode(written, pos);
    if (!step.valid || step.codePoint < 0x20 || step.codePoint == '<' || step.codePoint == '>' ||
        step.codePoint == '&' || step.codePoint == 0x2028 || step.codePoint == 0x2029) {
      return false;
    }
    pos += step.width;
  }
  return true;
}

}  // namespace fuzz

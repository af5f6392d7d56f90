#pragma once

// Unicode normalisation form C, for comparing texts that people type: the
// same name can reach the program composed (은행 as two syllables) or
// decomposed (as its jamo), and both mean the same name.

#include <string>
#include <string_view>

namespace utf8 {

// The text in normalisation form C. A text that is not valid UTF-8 is
// returned as it is, so that it compares byte for byte.
std::string toNfc(std::string_view text);

}  // namespace utf8

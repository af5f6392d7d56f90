#pragma once

// Same-length rewrites that bring a valid JSON text within what the
// tokeniser reads, without changing what it means for the records. Every
// byte stays where it was, so an error's offset in the rewritten text is
// its offset in the text as given.

#include <cstddef>
#include <string>
#include <string_view>

namespace json {

// Whether the text holds a \uXXXX escape of a UTF-16 surrogate without its
// partner: a high one not followed by an escaped low one, or a low one on
// its own. An escaped backslash before a u is no escape. Outside strings a
// backslash is a syntax error at itself, so what follows it does not matter.
bool hasLoneSurrogate(std::string_view text);

// Each lone surrogate escape becomes \ufffd, which reads as U+FFFD. Returns
// whether there was one.
bool replaceLoneSurrogates(std::string& text);

// The number that starts at `start` (a '-' or a digit), as JSON's grammar
// reads it.
struct NumberExtent {
  std::size_t end = 0;    // one past its last byte; when cut short, the byte where it breaks off
  bool complete = false;  // false: a '-', a '.' or an exponent without its digits
  std::size_t wholeDigits = 0;
  std::size_t exponentDigits = 0;
};
NumberExtent numberExtent(std::string_view text, std::size_t start);

// Rewrites each complete number outside strings whose exponent has three
// digits or more or whose whole part has 300 (the tokeniser gives up on a
// number beyond a double's range) as a zero with an exponent of the same length (-1e999
// becomes -0e000). Such a number is neither a 64-bit whole number before
// nor after, which is all the records ask of it.
void rewriteOversizedNumbers(std::string& text);

}  // namespace json

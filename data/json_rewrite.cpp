#include "data/json_rewrite.h"

#include <cstdint>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "base/ascii.h"

namespace json {

namespace {

constexpr std::size_t npos = std::string_view::npos;

// The code unit of a \uXXXX escape whose backslash is at pos, or -1.
long escapedUnit(std::string_view text, std::size_t pos) {
  if (pos + 6 > text.size() || text[pos] != '\\' || text[pos + 1] != 'u') return -1;
  long unit = 0;
  for (std::size_t i = pos + 2; i < pos + 6; ++i) {
    const int h = hexValue(text[i]);
    if (h < 0) return -1;
    unit = unit * 16 + h;
  }
  return unit;
}

// The next backslash right before a u, at or after pos. Paths put a great
// many backslashes in a catalogue, so this looks at sixteen pairs of bytes
// at a time rather than stopping at each backslash.
std::size_t findBackslashU(std::string_view text, std::size_t pos) {
#ifdef __SSE2__
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i u = _mm_set1_epi8('u');
  for (; pos + 17 <= text.size(); pos += 16) {
    const auto* at = reinterpret_cast<const __m128i*>(text.data() + pos);
    const __m128i first = _mm_cmpeq_epi8(_mm_loadu_si128(at), backslash);
    const __m128i second = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + pos + 1)), u);
    if (const int found = _mm_movemask_epi8(_mm_and_si128(first, second))) return pos + __builtin_ctz(found);
  }
#endif
  for (; pos + 1 < text.size(); ++pos) {
    if (text[pos] == '\\' && text[pos + 1] == 'u') return pos;
  }
  return npos;
}

bool isHigh(long unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLow(long unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// The first lone surrogate escape at or after from, where no escape
// started before from runs on past it.
std::size_t findFrom(std::string_view text, std::size_t from) {
  std::size_t pos = from;
  while (pos < text.size()) {
    // Only a backslash right before a u can begin such an escape; it does
    // when the run of backslashes it ends is odd, since the others pair off
    // as escaped backslashes.
    const std::size_t escape = findBackslashU(text, pos);
    if (escape == npos) return npos;
    std::size_t run = 1;
    while (escape - run + 1 > from && text[escape - run] == '\\') ++run;
    if (run % 2 == 0) {
      pos = escape + 2;
      continue;
    }
    const long unit = escapedUnit(text, escape);
    if (isLow(unit)) return escape;
    if (!isHigh(unit)) {
      pos = escape + 2;
      continue;
    }
    if (!isLow(escapedUnit(text, escape + 6))) return escape;
    pos = escape + 12;
  }
  return npos;
}

// The end of the number that starts at start, which is rewritten if its
// exponent or whole part is that long. A number cut short (1. or 1e without
// digits) is left for the tokeniser to report.
std::size_t rewriteNumber(std::string& text, std::size_t start) {
  const NumberExtent number = numberExtent(text, start);
  if (number.complete && (number.wholeDigits >= 300 || number.exponentDigits >= 3)) {
    const std::size_t body = start + (text[start] == '-' ? 1 : 0);
    text[body] = '0';
    text[body + 1] = 'e';
    for (std::size_t k = body + 2; k < number.end; ++k) text[k] = '0';
  }
  return number.end;
}

}  // namespace

NumberExtent numberExtent(std::string_view text, std::size_t start) {
  const std::size_t n = text.size();
  std::size_t i = start;
  const auto digits = [&] {
    const std::size_t from = i;
    while (i < n && isAsciiDigit(text[i])) ++i;
    return i - from;
  };
  NumberExtent number;
  if (i < n && text[i] == '-') ++i;
  if (i < n && text[i] == '0') {
    ++i;
    number.wholeDigits = 1;
  } else {
    number.wholeDigits = digits();
  }
  if (number.wholeDigits == 0) return {i, false, 0, 0};
  if (i < n && text[i] == '.') {
    ++i;
    if (digits() == 0) return {i, false, number.wholeDigits, 0};
  }
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
    number.exponentDigits = digits();
    if (number.exponentDigits == 0) return {i, false, number.wholeDigits, 0};
  }
  number.end = i;
  number.complete = true;
  return number;
}

bool hasLoneSurrogate(std::string_view text) { return findFrom(text, 0) != npos; }

bool replaceLoneSurrogates(std::string& text) {
  bool replaced = false;
  for (std::size_t pos = findFrom(text, 0); pos != npos; pos = findFrom(text, pos + 6)) {
    text.replace(pos + 2, 4, "fffd");
    replaced = true;
  }
  return replaced;
}

void rewriteOversizedNumbers(std::string& text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '"') {
      for (++i; i < text.size() && text[i] != '"'; ++i) {
        if (text[i] == '\\') ++i;
      }
      ++i;
    } else if (c == '-' || isAsciiDigit(c)) {
      i = rewriteNumber(text, i);
    } else {
      ++i;
    }
  }
}

}  // namespace json

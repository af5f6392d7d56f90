/*
 * Normalises valid UTF-8 to form C in three passes over code points: full decomposition, a stable
 * sort of each run of combining marks by class, then recomposition of each character with the last
 * starter it is not blocked from. The tables are searched by binary search, so each must stay
 * sorted by its key; Hangul syllables are split and joined by arithmetic instead.
 */
#include "base/nfc.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

#include "base/utf8.h"

namespace utf8 {

namespace {

struct CombiningClass {
  char32_t codePoint;
  std::uint8_t value;
};
// Each half may itself decompose; decompose recurses on both.
struct Decomposition {
  char32_t codePoint;
  char32_t first;
  char32_t second;  // 0 for a decomposition into one code point
};
struct Composition {
  char32_t first;
  char32_t second;
  char32_t composite;
};

#include "base/nfc_tables.inc"

// Hangul syllables: a leading consonant, a vowel and an optional trailing
// consonant, composed by formula.
constexpr char32_t kSBase = 0xAC00, kLBase = 0x1100, kVBase = 0x1161, kTBase = 0x11A7;
constexpr char32_t kLCount = 19, kVCount = 21, kTCount = 28;
constexpr char32_t kNCount = kVCount * kTCount, kSCount = kLCount * kNCount;

std::uint8_t combiningClass(char32_t c) {
  if (c < 0x300) return 0;
  const auto it = std::lower_bound(std::begin(kCombiningClasses), std::end(kCombiningClasses), c,
                                   [](const CombiningClass& e, char32_t v) { return e.codePoint < v; });
  return it != std::end(kCombiningClasses) && it->codePoint == c ? it->value : 0;
}

void decompose(char32_t c, std::vector<char32_t>& out) {
  // For U+AC01, s = 1: L = U+1100 + 0, V = U+1161 + 0, and s % 28 = 1 adds T = U+11A8; when s % 28
  // is 0 no trailing consonant is emitted.
  if (c >= kSBase && c < kSBase + kSCount) {
    const char32_t s = c - kSBase;
    out.push_back(kLBase + s / kNCount);
    out.push_back(kVBase + (s % kNCount) / kTCount);
    if (s % kTCount != 0) out.push_back(kTBase + s % kTCount);
    return;
  }
  if (c >= 0xC0) {
    const auto it = std::lower_bound(std::begin(kDecompositions), std::end(kDecompositions), c,
                                     [](const Decomposition& e, char32_t v) { return e.codePoint < v; });
    if (it != std::end(kDecompositions) && it->codePoint == c) {
      decompose(it->first, out);
      if (it->second != 0) decompose(it->second, out);
      return;
    }
  }
  out.push_back(c);
}

// The primary composite of the pair, or 0.
char32_t compose(char32_t a, char32_t b) {
  // U+1100 with U+1161 gives U+AC00 + (0 * 21 + 0) * 28 = U+AC00, a syllable without a trailing
  // consonant.
  if (a >= kLBase && a < kLBase + kLCount && b >= kVBase && b < kVBase + kVCount) {
    return kSBase + ((a - kLBase) * kVCount + (b - kVBase)) * kTCount;
  }
  // Only such a syllable (offset divisible by 28) takes a trailing consonant: U+AC00 with U+11A8
  // gives U+AC01.
  if (a >= kSBase && a < kSBase + kSCount && (a - kSBase) % kTCount == 0 && b > kTBase && b < kTBase + kTCount) {
    return a + (b - kTBase);
  }
  const auto it = std::lower_bound(std::begin(kCompositions), std::end(kCompositions), std::pair{a, b},
                                   [](const Composition& e, const std::pair<char32_t, char32_t>& v) {
                                     return e.first != v.first ? e.first < v.first : e.second < v.second;
                                   });
  return it != std::end(kCompositions) && it->first == a && it->second == b ? it->composite : 0;
}

}  // namespace

std::string toNfc(std::string_view text) {
  if (!isValid(text)) return std::string(text);
  // All-ASCII text has nothing to decompose or combine, so the passes are skipped.
  if (asciiRun(text, 0) == text.size()) return std::string(text);
  std::vector<char32_t> cps;
  for (std::size_t pos = 0; pos < text.size();) {
    const Step step = decode(text, pos);
    decompose(step.codePoint, cps);
    pos += step.width;
  }
  // Canonical order: each run of marks sorted by class, stably.
  for (std::size_t i = 0; i < cps.size();) {
    if (combiningClass(cps[i]) == 0) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < cps.size() && combiningClass(cps[end]) != 0) ++end;
    // Stable, so marks of equal class keep their order.
    std::stable_sort(cps.begin() + static_cast<std::ptrdiff_t>(i), cps.begin() + static_cast<std::ptrdiff_t>(end),
                     [](char32_t a, char32_t b) { return combiningClass(a) < combiningClass(b); });
    i = end;
  }
  // Composition: each character joins the last starter unless a character
  // between them blocks it (one of the same or a higher class, or a starter).
  std::vector<char32_t> out;
  out.reserve(cps.size());
  // SIZE_MAX means no starter yet, so marks before the first starter never compose.
  std::size_t starter = SIZE_MAX;
  std::uint8_t lastClass = 0;
  for (const char32_t c : cps) {
    const std::uint8_t cc = combiningClass(c);
    if (starter != SIZE_MAX) {
      const bool adjacent = starter + 1 == out.size();
      // The runs are sorted, so the last mark kept in out holds the highest class between the
      // starter and c; c is unblocked when that class is nonzero and below its own. A starter c,
      // such as a Hangul vowel after its consonant, joins only when adjacent.
      if (adjacent || (lastClass != 0 && lastClass < cc)) {
        if (const char32_t composite = compose(out[starter], c)) {
          out[starter] = composite;
          continue;
        }
      }
    }
    if (cc == 0) {
      starter = out.size();
      lastClass = 0;
    } else {
      lastClass = cc;
    }
    out.push_back(c);
  }
  std::string result;
  result.reserve(text.size());
  for (const char32_t c : out) append(result, c);
  return result;
}

}  // namespace utf8

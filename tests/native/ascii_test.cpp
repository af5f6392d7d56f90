// ASCII letter case: only A-Z change, whatever the neighbours' codes or the
// locale.
#include "base/ascii.h"

#include <gtest/gtest.h>

namespace {

TEST(Ascii, LowerChangesOnlyTheCapitalLetters) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"Content-TYPE", "content-type"},
      {"@AZ[`az{", "@az[`az{"},  // the codes around the letters stay
      {"하로비 ZOBRIN", "하로비 zobrin"},
      {"\xC3\x80\xC0\xDE", "\xC3\x80\xC0\xDE"},  // Latin capitals, in UTF-8 and as single bytes
      {std::string_view("A\0B", 3), std::string_view("a\0b", 3)},
      {"", ""},
  };
  for (const auto& [text, lower] : cases) EXPECT_EQ(asciiLower(text), lower) << text;
  EXPECT_EQ(asciiLower('Q'), 'q');
  EXPECT_EQ(asciiLower('\xC0'), '\xC0');
}

TEST(Ascii, ComparisonIgnoresTheCaseOfLettersAlone) {
  const struct {
    std::string_view a, b;
    bool equal;
  } cases[] = {
      {"LocalHost", "localhost", true},        {"CROSS-SITE", "cross-site", true},
      {"하로비.EXE", "하로비.exe", true},      {"", "", true},
      {"localhost", "localhost.", false},      {"@[", "`{", false},  // a bit apart like the letters, but no letters
      {"\xC3\x80", "\xC3\xA0", false},                               // À and à
      {"\xED\x95\x98", "\xED\x95\xB8", false},                       // two Hangul syllables 0x20 apart in the last byte
  };
  for (const auto& c : cases) {
    EXPECT_EQ(equalsIgnoringAsciiCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
    EXPECT_EQ(equalsIgnoringAsciiCase(c.b, c.a), c.equal) << c.b << " / " << c.a;
  }
}

}  // namespace

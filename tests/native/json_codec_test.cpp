// The reading rules and the writer's escapes, as tables of cases.
#include <gtest/gtest.h>

#include "data/catalogue.h"
#include "data/config.h"
#include "data/json_writer.h"

namespace {

// name labels a failing case, text holds the input bytes, and written is the full expected output
// including its surrounding quotes.
struct EscapeCase {
  const char* name;
  std::string text;
  std::string written;
};

TEST(JsonWriter, EscapesStrings) {
  const EscapeCase cases[] = {
      {"plain ASCII", "abc", R"("abc")"},
      {"quote and backslash", "a\"b\\c", R"("a\"b\\c")"},
      {"short escapes", "\n\r\t", R"("\n\r\t")"},
      {"other control characters", std::string("\x01\x08\x0c\x1f", 4), R"("\u0001\u0008\u000c\u001f")"},
      {"NUL", std::string("a\0b", 3), R"("a\u0000b")"},
      {"markup characters", "<b>&amp;", R"("\u003cb\u003e\u0026amp;")"},
      {"Korean as UTF-8", "국세청 홈택스", "\"국세청 홈택스\""},
      {"line and paragraph separators", "a\u2028b\u2029c", R"("a\u2028b\u2029c")"},
      {"four-byte character", "\U0001F600", "\"\U0001F600\""},
      {"stray continuation byte", "a\x80z", R"("a\ufffdz")"},
      {"truncated sequence: one escape per byte", "\xE2\x82", R"("\ufffd\ufffd")"},
      {"overlong slash", "\xC0\xAF", R"("\ufffd\ufffd")"},
      {"overlong in three and four bytes", "\xE0\x80\xAF\xF0\x80\x80\xAF",
       R"("\ufffd\ufffd\ufffd\ufffd\ufffd\ufffd\ufffd")"},
      {"two-byte character, and one cut short", "\xC3\xA9\xC3", "\"\xC3\xA9\\ufffd\""},
      {"encoded surrogate", "\xED\xA0\x80", R"("\ufffd\ufffd\ufffd")"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", R"("\ufffd\ufffd\ufffd\ufffd")"},
      {"DEL stays", "\x7f", "\"\x7f\""},
  };
  for (const EscapeCase& c : cases) {
    std::string out;
    json::writeString(out, c.text);
    EXPECT_EQ(out, c.written) << c.name;
  }
  // The same within longer text, at every place of a sixteen-byte step,
  // and so across the writer's steps.
  const std::string after(20, 'z');
  // The body of written, without its quotes, must simply be wrapped by the same padding as the
  // input. at runs from 0 to 33, so each case starts at every offset of two sixteen-byte steps and
  // one more.
  for (const EscapeCase& c : cases) {
    for (std::size_t at = 0; at <= 33; ++at) {
      const std::string before(at, 'a');
      std::string out;
      json::writeString(out, before + c.text + after);
      EXPECT_EQ(out, '"' + before + c.written.substr(1, c.written.size() - 2) + after + '"') << c.name << " at " << at;
    }
  }
}

// What a byte on its own is written as, by JSON's rules and the page's:
// the short escapes, \u00XX for the other control characters and for < > &,
// and U+FFFD for a byte that is no character alone.
std::string byteWritten(unsigned char c) {
  static const char kHex[] = "0123456789abcdef";
  switch (c) {
    case '\n': return "\\n";
    case '\r': return "\\r";
    case '\t': return "\\t";
    case '"': return "\\\"";
    case '\\': return "\\\\";
    default: break;
  }
  if (c < 0x20 || c == '<' || c == '>' || c == '&') return std::string("\\u00") + kHex[c >> 4] + kHex[c & 0xF];
  if (c >= 0x80) return "\\ufffd";
  return std::string(1, static_cast<char>(c));
}

// Every byte, at every place of the writer's sixteen-byte steps and in the
// byte-at-a-time tail, alone and among others of its kind.
TEST(JsonWriter, EachByteIsWrittenTheSameWayWhereverItStands) {
  // Each of the 256 byte values is checked. ASSERT stops at the first mismatch, since one wrong
  // byte would otherwise fail in every one of its 102 placements.
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    const std::string escaped = byteWritten(static_cast<unsigned char>(b));
    for (std::size_t at = 0; at <= 33; ++at) {
      for (std::size_t tail : {std::size_t{0}, std::size_t{1}, std::size_t{17}}) {
        const std::string before(at, 'a'), after(tail, 'z');
        std::string out;
        json::writeString(out, before + c + after);
        ASSERT_EQ(out, '"' + before + escaped + after + '"') << "byte " << b << " at " << at << ", " << tail << " after";
      }
    }
    std::string run;
    json::writeString(run, std::string(40, c));
    std::string expected;
    for (int i = 0; i < 40; ++i) expected += escaped;
    ASSERT_EQ(run, '"' + expected + '"') << "a run of byte " << b;
  }
}

TEST(JsonWriter, WritesEveryFieldInOrderAndListsAsNullOrArray) {
  oneTarget entry;
  entry.SiteName = "A&B";
  entry.Process = std::vector<Win32_Process>{{892, "x.exe", "C:\\x.exe -t", "", "d"}};
  entry.Service = std::vector<Win32_Service>{};
  // NsService never filled
  EXPECT_EQ(encodeEntry(entry),
            R"({"SiteName":"A\u0026B","SiteUrl":"","Process":[{"ProcessId":892,"Name":"x.exe","CommandLine":"C:\\x.exe -t",)"
            R"("Status":"","Description":"d"}],"Service":[],"NsService":null})");

  targetData empty;
  EXPECT_EQ(encodeCatalogue(empty), R"({"Targets":null})");
  empty.Targets.emplace();
  EXPECT_EQ(encodeCatalogue(empty), R"({"Targets":[]})");

  // The largest 32-bit ProcessId must be written in full, and AcceptStop as a bare true.
  Win32_Service s{4294967295u, true, "n", "c", "p", "Running", ""};
  EXPECT_EQ(json::encode(s), R"({"ProcessId":4294967295,"AcceptStop":true,"Name":"n","Caption":"c",)"
                             R"("PathName":"p","State":"Running","Description":""})");
}

// What one entry text gives under the lenient rules, and whether the
// strict rules of a posted entry accept it.
//
// Every reading rule holds both for a text read in place in a copy of its
// own and for one read where it lies, as large texts are.
class JsonReader : public testing::TestWithParam<std::size_t> {
 protected:
  // Swaps the parameter in as the in-place limit and keeps the previous value, so TearDown can
  // restore it and later tests see the setting they had before.
  void SetUp() override { before_ = json::setInPlaceLimit(GetParam()); }
  void TearDown() override { json::setInPlaceLimit(before_); }

 private:
  std::size_t before_ = 0;
};

// Each JsonReader test runs twice: with kInPlaceLimit, named InPlace, and with 0, named
// WhereItLies. The lambda supplies the name suffix.
INSTANTIATE_TEST_SUITE_P(Readings, JsonReader, testing::Values(json::kInPlaceLimit, std::size_t{0}),
                         [](const testing::TestParamInfo<std::size_t>& info) {
                           return std::string(info.param > 0 ? "InPlace" : "WhereItLies");
                         });

struct EntryCase {
  const char* name;
  std::string text;
  // The strict verdict. When it is true, encoded is also what the strict decode must write back.
  bool accepted;
  std::string encoded;  // of the leniently decoded entry ("" when nothing is taken)
};

TEST_P(JsonReader, EntryRules) {
  const std::string emptyEntry = R"({"SiteName":"","SiteUrl":"","Process":null,"Service":null,"NsService":null})";
  // Keys match in any letter case, and a later duplicate replaces the earlier value. A null keeps
  // a text empty and a list absent. A wrong type is a problem that makes the strict decode reject
  // while the lenient one keeps the rest. Text that is not JSON at all gives nothing under either
  // reading.
  const EntryCase cases[] = {
      {"exact keys", R"({"SiteName":"a","Process":[{"ProcessId":1,"Name":"p.exe"}]})", true,
       R"({"SiteName":"a","SiteUrl":"","Process":[{"ProcessId":1,"Name":"p.exe","CommandLine":"","Status":"",)"
       R"("Description":""}],"Service":null,"NsService":null})"},
      {"SiteName then siteName: the later wins", R"({"SiteName":"","siteName":"X"})", true,
       R"({"SiteName":"X","SiteUrl":"","Process":null,"Service":null,"NsService":null})"},
      {"siteName then SiteName: the later wins", R"({"siteName":"X","SiteName":"Y"})", true,
       R"({"SiteName":"Y","SiteUrl":"","Process":null,"Service":null,"NsService":null})"},
      {"same key twice", R"({"SiteName":"1","SiteName":"2"})", true,
       R"({"SiteName":"2","SiteUrl":"","Process":null,"Service":null,"NsService":null})"},
      {"keys in any letter case", R"({"SITENAME":"a","nsservice":[]})", true,
       R"({"SiteName":"a","SiteUrl":"","Process":null,"Service":null,"NsService":[]})"},
      {"unknown keys ignored, also nested", R"({"Other":{"x":[1,{"y":2}]},"SiteName":"a"})", true,
       R"({"SiteName":"a","SiteUrl":"","Process":null,"Service":null,"NsService":null})"},
      {"null list stays absent", R"({"Process":null})", true, emptyEntry},
      {"null text stays empty", R"({"SiteName":null})", true, emptyEntry},
      {"a later array replaces the list", R"({"Process":[{"Name":"a"},{"Name":"b"}],"Process":[{"Name":"c"}]})", true,
       R"({"SiteName":"","SiteUrl":"","Process":[{"ProcessId":0,"Name":"c","CommandLine":"","Status":"","Description":""}],)"
       R"("Service":null,"NsService":null})"},
      {"a later null makes the list absent", R"({"Process":[{"Name":"a"}],"Process":null})", true, emptyEntry},
      {"a number for a text", R"({"SiteName":5,"Service":[]})", false,
       R"({"SiteName":"","SiteUrl":"","Process":null,"Service":[],"NsService":null})"},
      {"an object for a list", R"({"Process":{"Name":"a"},"SiteName":"s"})", false,
       R"({"SiteName":"s","SiteUrl":"","Process":null,"Service":null,"NsService":null})"},
      {"a list element that is not an object is an empty record", R"({"Process":[7,{"Name":"b"}]})", false,
       R"({"SiteName":"","SiteUrl":"","Process":[{"ProcessId":0,"Name":"","CommandLine":"","Status":"","Description":""},)"
       R"({"ProcessId":0,"Name":"b","CommandLine":"","Status":"","Description":""}],"Service":null,)"
       R"("NsService":null})"},
      {"a null list element is an empty record", R"({"Process":[null]})", true,
       R"({"SiteName":"","SiteUrl":"","Process":[{"ProcessId":0,"Name":"","CommandLine":"","Status":"","Description":""}],)"
       R"("Service":null,"NsService":null})"},
      {"a string for AcceptStop", R"({"Service":[{"AcceptStop":"true","Name":"s"}]})", false,
       R"({"SiteName":"","SiteUrl":"","Process":null,"Service":[{"ProcessId":0,"AcceptStop":false,"Name":"s","Caption":"",)"
       R"("PathName":"","State":"","Description":""}],"NsService":null})"},
      {"a wrong type stays a problem when the key comes again in other letter case",
       R"({"SiteName":"s","Process":[{"Name":1,"name":"a.exe"}]})", false,
       R"({"SiteName":"s","SiteUrl":"","Process":[{"ProcessId":0,"Name":"a.exe","CommandLine":"","Status":"","Description":""}],)"
       R"("Service":null,"NsService":null})"},
      {"ampersand escape read back", R"({"SiteName":"A\u0026B"})", true,
       R"({"SiteName":"A\u0026B","SiteUrl":"","Process":null,"Service":null,"NsService":null})"},
      {"U+2028 read back", "{\"SiteName\":\"a\xE2\x80\xA8z\"}", true,
       R"({"SiteName":"a\u2028z","SiteUrl":"","Process":null,"Service":null,"NsService":null})"},
      {"invalid UTF-8 in a string reads as U+FFFD per byte", "{\"SiteName\":\"a\xFF\xFEz\"}", true,
       "{\"SiteName\":\"a\uFFFD\uFFFDz\",\"SiteUrl\":\"\",\"Process\":null,\"Service\":null,\"NsService\":null}"},
      {"an escaped NUL", R"({"SiteName":"a\u0000b"})", true,
       R"({"SiteName":"a\u0000b","SiteUrl":"","Process":null,"Service":null,"NsService":null})"},
      {"a lone high surrogate escape reads as U+FFFD", R"({"SiteName":"\ud800"})", true,
       "{\"SiteName\":\"\uFFFD\",\"SiteUrl\":\"\",\"Process\":null,\"Service\":null,\"NsService\":null}"},
      {"a lone low surrogate escape reads as U+FFFD", R"({"SiteName":"a\uDC00b"})", true,
       "{\"SiteName\":\"a\uFFFDb\",\"SiteUrl\":\"\",\"Process\":null,\"Service\":null,\"NsService\":null}"},
      {"a high surrogate before an escape that is no low one", R"({"SiteName":"\ud800\u0041"})", true,
       "{\"SiteName\":\"\uFFFDA\",\"SiteUrl\":\"\",\"Process\":null,\"Service\":null,\"NsService\":null}"},
      {"a high surrogate before a pair", R"({"SiteName":"\udbff\ud83d\ude00\udc00"})", true,
       "{\"SiteName\":\"\uFFFD\U0001F600\uFFFD\",\"SiteUrl\":\"\",\"Process\":null,\"Service\":null,\"NsService\":null}"},
      {"an escaped backslash before ud800 is no escape", R"({"SiteName":"\\ud800"})", true,
       R"({"SiteName":"\\ud800","SiteUrl":"","Process":null,"Service":null,"NsService":null})"},
      {"three backslashes: an escaped one, then the escape", R"({"SiteName":"\\\ud800"})", true,
       "{\"SiteName\":\"\\\\\uFFFD\",\"SiteUrl\":\"\",\"Process\":null,\"Service\":null,\"NsService\":null}"},
      {"a lone surrogate escape in a key", R"({"Site\ud800Name":"a","SiteName":"b"})", true,
       R"({"SiteName":"b","SiteUrl":"","Process":null,"Service":null,"NsService":null})"},
      {"a number beyond a double's range, and the same text in a string",
       R"({"x":[1e999,-1E+0400],"SiteName":"1e999"})", true,
       R"({"SiteName":"1e999","SiteUrl":"","Process":null,"Service":null,"NsService":null})"},
      {"top-level null takes nothing and is no failure", "null", true, emptyEntry},
      {"top-level array", "[1]", false, emptyEntry},
      {"top-level string", R"("x")", false, emptyEntry},
      {"white space around is fine", " \r\n\t{\"SiteName\":\"a\"} \n", true,
       R"({"SiteName":"a","SiteUrl":"","Process":null,"Service":null,"NsService":null})"},
      {"byte-order mark", "\xEF\xBB\xBF{\"SiteName\":\"a\"}", false, ""},
      {"trailing text", R"({"SiteName":"a"}x)", false, ""},
      {"a second value", R"({"SiteName":"a"} {})", false, ""},
      {"truncated", R"({"SiteName":"a")", false, ""},
      {"empty text", "", false, ""},
      {"invalid UTF-8 outside strings", "{\"SiteName\":\"a\"}\xFF", false, ""},
      {"a raw control character in a string", "{\"SiteName\":\"a\x01\"}", false, ""},
      {"a surrogate escape cut short", R"({"SiteName":"\ud80"})", false, ""},
      {"a lone surrogate escape outside a string", R"({"SiteName":\ud800})", false, ""},
  };
  // A rejected entry must come back as a default oneTarget, never half filled, even where the
  // lenient reading of the same text keeps fields.
  for (const EntryCase& c : cases) {
    const DecodedEntry strict = decodeEntryStrict(c.text);
    EXPECT_EQ(strict.accepted, c.accepted) << c.name;
    if (strict.accepted) {
      EXPECT_EQ(encodeEntry(strict.value), c.encoded) << c.name;
    } else {
      EXPECT_EQ(strict.value, oneTarget{}) << c.name << ": a rejected entry gives nothing";
    }

    oneTarget lenient;
    const json::DecodeReport report = json::decodeRecord(c.text, lenient);
    // An empty encoded marks a syntax failure. Otherwise the lenient result is compared even when
    // the strict decode rejected the text.
    if (c.encoded.empty()) {
      EXPECT_FALSE(report.syntaxOk) << c.name;
      EXPECT_EQ(lenient, oneTarget{}) << c.name << ": invalid text binds nothing";
    } else {
      EXPECT_EQ(encodeEntry(lenient), c.encoded) << c.name;
    }
  }
}

TEST_P(JsonReader, ProcessIdTakesOnlyPlainDecimalUpTo32Bits) {
  // Only a plain non-negative integer up to 4294967295 is taken. -0, fractions, exponents, quoted
  // numbers, booleans and out-of-range values leave 0 and add a problem, while null leaves 0 with
  // no problem.
  const struct {
    std::string value;
    bool taken;
    std::uint32_t id;
  } cases[] = {
      {"0", true, 0},
      {"892", true, 892},
      {"4294967295", true, 4294967295u},
      {"4294967296", false, 0},
      {"18446744073709551616", false, 0},
      {"-1", false, 0},
      {"-0", false, 0},
      {"1.5", false, 0},
      {"1.0", false, 0},
      {"1e3", false, 0},
      {"\"12\"", false, 0},
      {"true", false, 0},
      {"null", true, 0},
      {"1e400", false, 0},
      {"-1e-400", false, 0},
      {"1.5E+309", false, 0},
      {std::string(400, '9'), false, 0},
  };
  for (const auto& c : cases) {
    // The value sits in one Process element beside a Name, so each case also shows that a rejected
    // id leaves the element and its other fields in place.
    const std::string text = std::string(R"({"Process":[{"ProcessId":)") + c.value + R"(,"Name":"kept.exe"}]})";
    oneTarget t;
    const json::DecodeReport report = json::decodeRecord(text, t);
    ASSERT_TRUE(report.syntaxOk) << c.value;
    EXPECT_EQ(report.problems.empty(), c.taken) << c.value;
    ASSERT_TRUE(t.Process && t.Process->size() == 1) << c.value;
    EXPECT_EQ(t.Process->front().ProcessId, c.id) << c.value;
    EXPECT_EQ(t.Process->front().Name, "kept.exe") << c.value << ": the other fields are intact";
  }
}

TEST_P(JsonReader, ReportsWhereEachProblemIs) {
  // Targets[0] has no problem, so all three problems sit at indices 1 and 2, in text order. A
  // place is a dotted path with indices in brackets.
  const std::string text = R"({"Targets":[{"SiteName":"a"},{"SiteName":"b","Process":[{"ProcessId":-5},{"Name":7}]},)"
                           R"({"Service":"x"}]})";
  const DecodedCatalogue decoded = decodeCatalogue(text);
  ASSERT_TRUE(decoded.report.syntaxOk);
  ASSERT_EQ(decoded.report.problems.size(), 3u);
  EXPECT_EQ(decoded.report.problems[0].place, "Targets[1].Process[0].ProcessId");
  EXPECT_EQ(decoded.report.problems[1].place, "Targets[1].Process[1].Name");
  EXPECT_EQ(decoded.report.problems[2].place, "Targets[2].Service");
  // The same places as data, keys as the text spells them.
  using json::PathStep;
  // A path step is either a key with no index or an index with an empty key, one step per level.
  EXPECT_EQ(decoded.report.problems[0].path,
            (std::vector<PathStep>{{"Targets", {}}, {"", 1}, {"Process", {}}, {"", 0}, {"ProcessId", {}}}));
  EXPECT_EQ(decoded.report.problems[2].path, (std::vector<PathStep>{{"Targets", {}}, {"", 2}, {"Service", {}}}));
  // The path keeps the key as the text spells it, here lowercase targets, even though it matched
  // Targets.
  const DecodedCatalogue lower = decodeCatalogue(R"({"targets":[{"Service":"x"}]})");
  ASSERT_EQ(lower.report.problems.size(), 1u);
  EXPECT_EQ(lower.report.problems[0].path, (std::vector<PathStep>{{"targets", {}}, {"", 0}, {"Service", {}}}));
  // A wrong top-level value has an empty path and is shown as (top level); the whole text is still
  // syntactically valid.
  const DecodedCatalogue root = decodeCatalogue("[1]");
  ASSERT_EQ(root.report.problems.size(), 1u);
  EXPECT_TRUE(root.report.problems[0].path.empty());
  EXPECT_EQ(root.report.problems[0].place, "(top level)");
  ASSERT_TRUE(decoded.catalogue.Targets);
  EXPECT_EQ(decoded.catalogue.Targets->size(), 3u) << "a partly wrong file still gives every entry";
}

TEST_P(JsonReader, SyntaxErrorOffsetCountsBytesOfTheTextAsGiven) {
  // Two invalid bytes in a string come before the error; the offset must
  // still point into the original text.
  const std::string text = "{\"SiteName\":\"\xFF\xFF\"} x";
  const DecodedCatalogue decoded = decodeCatalogue(text);
  ASSERT_FALSE(decoded.report.syntaxOk);
  EXPECT_EQ(text[decoded.report.errorOffset], 'x') << decoded.report.errorOffset;
  // In {} x the stray x is at byte 3, after the brace pair and the space.
  const DecodedCatalogue plain = decodeCatalogue("{} x");
  EXPECT_EQ(plain.report.errorOffset, 3u);

  // Nor do the rewrites of lone surrogate escapes and of numbers beyond a
  // double's range move it, whatever follows them.
  const std::string rewritten[] = {
      R"({"SiteName":"\ud800\udc00\udfff"} x)",
      R"({"x":1e999,"y":-1e999} x)",
      "{\"x\":\"\xFF\\udc00\",\"y\":1e999} x",
  };
  // Each text ends in a stray x at its last byte, so the expected offset is size minus one
  // whatever was rewritten before it.
  for (const std::string& t : rewritten) {
    const DecodedCatalogue d = decodeCatalogue(t);
    ASSERT_FALSE(d.report.syntaxOk) << t;
    EXPECT_EQ(d.report.errorOffset, t.size() - 1) << t;
  }
  // A number cut short is an error however long it is.
  EXPECT_FALSE(decodeCatalogue(R"({"x":1e})").report.syntaxOk);
  // Four hundred nines followed by a dot with no digits after it must still fail.
  EXPECT_FALSE(decodeCatalogue(R"({"x":)" + std::string(400, '9') + R"(.})").report.syntaxOk);
}

TEST_P(JsonReader, SyntaxErrorOffsetNamesTheFailingByteOrTheWholeMisplacedToken) {
  // A token where none of its kind may stand is told at its last byte, a
  // broken token at the byte where it breaks, a bad escape at its first
  // wrong byte.
  const struct {
    std::string text;
    std::size_t offset;
  } cases[] = {
      {R"({"a":1,})", 7},
      {R"({"a" 1})", 5},
      {"[1 2]", 3},
      {R"({,})", 1},
      {R"({"a":1}})", 7},
      {R"({"a"::1})", 5},
      {R"({"a":tru})", 8},
      {R"({"a":-})", 6},
      {R"({"a":1.})", 7},
      {R"({"a":1e})", 7},
      {R"({"a":01})", 6},
      {R"({"a":"x)", 7},
      {R"({"a":"b"}x)", 9},
      {"[1 22]", 4},
      {R"({"a" "bb"})", 8},
      {"[1 true]", 6},
      {R"({"a":1 "b":2})", 9},
      {R"({"a":1}"xyz")", 11},
      {R"({"a":1} 123)", 10},
      {R"({"a" 123})", 7},
      {R"({123:1})", 3},
      {R"({"a":1,123})", 9},
      {R"({"a":[1 "xy"]})", 11},
      {R"({"a" truex})", 8},
      {R"({"P"f4)", 5},
      {R"({"P"fa)", 6},
      {"{\"a\":1}\ntrailing", 10},
      {"[1 2.5e3]", 7},
      {"[1 -0.5]", 6},
      {"[1 1.x]", 5},
      {"[1 1e+x]", 6},
      {"[1 nul]", 6},
      {"[1 0123]", 3},
      {"[1 -]", 4},
      {R"([1 "a\u0041b"])", 12},
      {R"([1 "a\qb"])", 6},
      {R"({"a":"\q"})", 7},
      {R"({"a":"\u12G4"})", 10},
      {R"({"a":"\u00"})", 10},
      {R"({"a":"\ud800\u"})", 14},
      // After a byte-order mark's first byte, where it stops being one;
      // invalid UTF-8 reads as U+FFFD, whose first byte is that one.
      {"\xEF\xBB\xBB", 2},
      {"\xEF\xBF\xBD", 1},
      {"\xFF", 1},
      {"\xF4\xA3\xA3\xA3", 1},
      {"\xF3\xA3\xA3\xA3", 0},
  };
  // syntaxMessage is printed on failure so a wrong offset shows which rule fired.
  for (const auto& c : cases) {
    const DecodedCatalogue d = decodeCatalogue(c.text);
    ASSERT_FALSE(d.report.syntaxOk) << c.text;
    EXPECT_EQ(d.report.errorOffset, c.offset) << c.text << ": " << d.report.syntaxMessage;
  }
}

TEST_P(JsonReader, LoneSurrogatesAreFoundWhereverTheyStand) {
  // At every place of a sixteen-byte step, and with the backslashes before
  // the escape running across one.
  const struct {
    const char* escape;
    std::string reads;
  } cases[] = {
      {R"(\ud800)", "\uFFFD"},           {R"(\\ud800)", "\\ud800"}, {R"(\\\ud800)", "\\\uFFFD"},
      {R"(\ud800\udc00)", "\U00010000"}, {R"(\udc00)", "\uFFFD"},
  };
  for (const auto& c : cases) {
    for (std::size_t at = 0; at <= 33; ++at) {
      const std::string before(at, 'a');
      const std::string text = R"({"SiteName":")" + before + c.escape + R"(z"})";
      const DecodedEntry entry = decodeEntryStrict(text);
      ASSERT_TRUE(entry.accepted) << text;
      EXPECT_EQ(entry.value.SiteName, before + c.reads + "z") << text;
    }
  }
}

TEST_P(JsonReader, ListsGetExactlyTheirElementsAfterLongerOnes) {
  // A three-element list comes first so the later, shorter lists would show any room or elements
  // left over from it.
  const DecodedCatalogue decoded =
      decodeCatalogue(R"({"Targets":[{"Process":[{"Name":"a"},{"Name":"b"},{"Name":"c"}]},{"Process":[{"Name":"d"}]},)"
                      R"({"Process":[]},{"Service":[{"Name":"s"}],"NsService":[{"Name":"n"},{"Name":"m"}]}]})");
  ASSERT_TRUE(decoded.report.clean());
  const std::vector<oneTarget>& targets = *decoded.catalogue.Targets;
  ASSERT_EQ(targets.size(), 4u);
  const std::size_t sizes[] = {3, 1, 0};
  for (std::size_t i = 0; i < 3; ++i) {
    ASSERT_TRUE(targets[i].Process);
    EXPECT_EQ(targets[i].Process->size(), sizes[i]);
    // Capacity must equal size for each list, and for the outer list of four too.
    EXPECT_EQ(targets[i].Process->capacity(), sizes[i]) << "no room beyond its elements";
  }
  EXPECT_EQ(targets[1].Process->front().Name, "d");
  EXPECT_EQ(targets[3].Service->size(), 1u);
  ASSERT_EQ(targets[3].NsService->size(), 2u);
  EXPECT_EQ(targets[3].NsService->back().Name, "m");
  EXPECT_EQ(targets.capacity(), 4u);
}

// A large text of mostly wrong values lists a few problems and counts the
// rest; a duplicate member leaves its earlier value's problems, listed or
// counted, where they are, so the verdict stays exact past the bound.
TEST_P(JsonReader, ProblemsPastTheBoundAreCountedExactly) {
  // three holds three problems: ProcessId -1, Name 1, and Service given as a string. keptProblems
  // caps how many are listed and the rest go to omitted, so kept 2 gives 2 listed and 1 omitted.
  const std::string three = R"({"Targets":[{"Process":[{"ProcessId":-1},{"Name":1}],"Service":"x"}]})";
  // SiteName 1, Process "x" and Service[0].Name 2 make three problems. The later lowercase process
  // [] replaces Process, but the replaced value's problem stays counted.
  const std::string replaced = R"({"Targets":[{"SiteName":1,"Process":"x","process":[],"Service":[{"Name":2}]}]})";
  // The later lowercase targets replaces the whole list, yet both problems inside the replaced
  // list, SiteName 1 and Process "x", remain counted.
  const std::string allReplaced = R"({"Targets":[{"SiteName":1,"Process":"x"}],"targets":[{"SiteName":"a"}]})";
  const struct {
    const char* what;
    const std::string& text;
    std::size_t kept;
    std::size_t listed;
    std::size_t omitted;
  } cases[] = {
      {"at the bound", three, 3, 3, 0},
      {"past it", three, 2, 2, 1},
      {"none listed", three, 0, 0, 3},
      {"a replaced value's problem stays counted", replaced, 1, 1, 2},
      {"a replaced value's problem stays listed", replaced, 2, 2, 1},
      {"a whole list replaced past the bound", allReplaced, 0, 0, 2},
  };
  for (const auto& c : cases) {
    targetData catalogue;
    // RecordSlot binds the catalogue as the root that bindText fills, with the options applied.
    json::RecordSlot<targetData> root(catalogue);
    json::BindOptions options;
    options.keptProblems = c.kept;
    const json::DecodeReport report = json::bindText(c.text, root, options);
    EXPECT_EQ(report.problems.size(), c.listed) << c.what;
    EXPECT_EQ(report.omitted, c.omitted) << c.what;
    EXPECT_EQ(report.clean(), c.listed + c.omitted == 0) << c.what;
    // Unbounded, the same text lists them all.
    targetData again;
    // decodeRecord has no bound, so its list length equals listed plus omitted for every case.
    EXPECT_EQ(json::decodeRecord(c.text, again).problems.size(), c.listed + c.omitted) << c.what;
  }
}

// Dropped elements are those that end with a problem, also one whose wrong
// value a later duplicate member replaced.
TEST_P(JsonReader, FaultyElementsCanBeDroppedAsTheyEnd) {
  // The four problems are the number 1, ProcessId -1, Name 1, which the later name replaces, and
  // the empty array. Kept, the non-objects become empty records and the replaced element keeps q.
  // Dropped, only p is left.
  const std::string text = R"({"SiteName":"s","Process":[1,{"Name":"p"},{"ProcessId":-1},{"Name":1,"name":"q"},[]]})";
  for (const bool drop : {false, true}) {
    oneTarget entry;
    json::RecordSlot<oneTarget> root(entry);
    json::BindOptions options;
    options.dropFaultyElements = drop;
    EXPECT_EQ(json::bindText(text, root, options).problems.size(), 4u);
    std::vector<std::string> names;
    for (const Win32_Process& p : listItems(entry.Process)) names.push_back(p.Name);
    const std::vector<std::string> kept =
        drop ? std::vector<std::string>{"p"} : std::vector<std::string>{"", "p", "", "q", ""};
    EXPECT_EQ(names, kept);
  }
}

TEST_P(JsonReader, DeepNestingInUnknownKeysIsSkippedWithoutRecursion) {
  // A hundred thousand nested brackets under an unknown key must be skipped, and the decode must
  // come back clean with Targets still set.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  const DecodedCatalogue decoded = decodeCatalogue(R"({"x":)" + deep + R"(,"Targets":[]})");
  EXPECT_TRUE(decoded.report.clean());
  ASSERT_TRUE(decoded.catalogue.Targets);
}

}  // namespace

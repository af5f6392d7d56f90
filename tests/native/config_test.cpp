// The settings record: its file as start-up reads it, and a posted text as
// a request takes it.
#include "data/config.h"

#include <gtest/gtest.h>

#include "embedded/embed_all.h"

namespace {

constexpr const char* kBuiltInDefaults =
    R"({"DetectWeb":false,"BootOpenWeb":false,"RunAllStop":false,"RemoveNSSvc":false,"BootRun":false,)"
    R"("UseWinNoti":false,"MuteWinNoti":false,"ProbeIE":true,"ProbeChrome":true,"ProbeFirefox":true,)"
    R"("ProbeOldEdge":true,"ProbeWhale":true,"ReleaseAfterMinutes":10,"FavoriteSites":[]})";

TEST(Settings, EmbeddedDefaultFileIsTheExact130Bytes) {
  const std::string_view file = embedded::defaultConfig();
  EXPECT_EQ(file, R"({"DetectWeb":true,"BootOpenWeb":true,"RunAllStop":true,"RemoveNSSvc":false,"BootRun":false,)"
                  R"("UseWinNoti":true, "MuteWinNoti":false})");
  EXPECT_EQ(file.size(), 130u);
  EXPECT_EQ(encodeConfig(decodeConfigLenient(file)),
            R"({"DetectWeb":true,"BootOpenWeb":true,"RunAllStop":true,"RemoveNSSvc":false,"BootRun":false,)"
            R"("UseWinNoti":true,"MuteWinNoti":false,"ProbeIE":true,"ProbeChrome":true,"ProbeFirefox":true,)"
            R"("ProbeOldEdge":true,"ProbeWhale":true,"ReleaseAfterMinutes":10,"FavoriteSites":[]})");
}

TEST(Settings, LenientReadingTakesWhatFitsOntoTheDefaults) {
  const struct {
    const char* name;
    std::string text;
    std::string encoded;
  } cases[] = {
      {"empty object", "{}", kBuiltInDefaults},
      {"lower-case key", R"({"detectweb":true})",
       R"({"DetectWeb":true,"BootOpenWeb":false,"RunAllStop":false,"RemoveNSSvc":false,"BootRun":false,)"
       R"("UseWinNoti":false,"MuteWinNoti":false,"ProbeIE":true,"ProbeChrome":true,"ProbeFirefox":true,)"
       R"("ProbeOldEdge":true,"ProbeWhale":true,"ReleaseAfterMinutes":10,"FavoriteSites":[]})"},
      {"the string true leaves the field, other keys count", R"({"DetectWeb":"true","UseWinNoti":true})",
       R"({"DetectWeb":false,"BootOpenWeb":false,"RunAllStop":false,"RemoveNSSvc":false,"BootRun":false,)"
       R"("UseWinNoti":true,"MuteWinNoti":false,"ProbeIE":true,"ProbeChrome":true,"ProbeFirefox":true,)"
       R"("ProbeOldEdge":true,"ProbeWhale":true,"ReleaseAfterMinutes":10,"FavoriteSites":[]})"},
      {"null leaves the default", R"({"ProbeIE":null})", kBuiltInDefaults},
      {"a number, an object and an array are wrong types", R"({"ProbeIE":0,"ProbeChrome":{},"ProbeWhale":[]})",
       kBuiltInDefaults},
      {"unknown key", R"({"Nothing":true})", kBuiltInDefaults},
      {"duplicates: the later wins", R"({"ProbeIE":false,"probeie":true,"BootRun":true,"BOOTRUN":false})",
       kBuiltInDefaults},
      {"byte-order mark", "\xEF\xBB\xBF{\"DetectWeb\":true}", kBuiltInDefaults},
      {"valid object followed by text", R"({"DetectWeb":true}, )", kBuiltInDefaults},
      {"not JSON", "DetectWeb=true", kBuiltInDefaults},
      {"top-level array", "[true]", kBuiltInDefaults},
      {"top-level null", "null", kBuiltInDefaults},
  };
  for (const auto& c : cases) EXPECT_EQ(encodeConfig(decodeConfigLenient(c.text)), c.encoded) << c.name;
}

TEST(Settings, StrictReadingStartsFromAllOffAndRejectsAnyFailure) {
  const std::string allOff = encodeConfig(allOffConfig());
  const struct {
    const char* name;
    std::string text;
    bool accepted;
    std::string encoded;
  } cases[] = {
      {"only BootRun", R"({"BootRun":true})", true,
       R"({"DetectWeb":false,"BootOpenWeb":false,"RunAllStop":false,"RemoveNSSvc":false,"BootRun":true,)"
       R"("UseWinNoti":false,"MuteWinNoti":false,"ProbeIE":false,"ProbeChrome":false,"ProbeFirefox":false,)"
       R"("ProbeOldEdge":false,"ProbeWhale":false,"ReleaseAfterMinutes":10,"FavoriteSites":[]})"},
      {"null is a valid text", "null", true, allOff},
      {"null values are fine", R"({"DetectWeb":null})", true, allOff},
      {"unknown keys are fine", R"({"Extra":"x"})", true, allOff},
      {"one wrong type rejects the whole text", R"({"BootRun":true,"DetectWeb":"true"})", false, allOff},
      {"a top-level array", "[]", false, allOff},
      {"not JSON", "{", false, allOff},
      {"byte-order mark", "\xEF\xBB\xBF{}", false, allOff},
  };
  for (const auto& c : cases) {
    const StrictConfig r = decodeConfigStrict(c.text);
    EXPECT_EQ(r.accepted, c.accepted) << c.name;
    EXPECT_EQ(encodeConfig(r.value), c.encoded) << c.name;
  }
}

// The release time through both readings: a whole number from 0 to 1440;
// anything else reads as 10 on start-up and is refused when posted. A text
// without it reads as 10 either way, so the texts posted so far still go.
TEST(Settings, ReleaseAfterMinutesIsAWholeNumberUpToADay) {
  const struct {
    const char* value;  // nullptr: the key is missing
    std::uint32_t lenient;
    bool accepted;
    std::uint32_t strict;
  } cases[] = {
      {nullptr, 10, true, 10}, {"0", 0, true, 0},         {"1440", 1440, true, 1440}, {"1441", 10, false, 10},
      {"-1", 10, false, 10},   {"\"10\"", 10, false, 10}, {"10.5", 10, false, 10},    {"null", 10, true, 10},
      {"5", 5, true, 5},       {"1e1", 10, false, 10},
  };
  for (const auto& c : cases) {
    const std::string text = c.value ? std::string(R"({"DetectWeb":true,"ReleaseAfterMinutes":)") + c.value + "}"
                                     : std::string(R"({"DetectWeb":true})");
    SCOPED_TRACE(text);
    const zobrinConfig lenient = decodeConfigLenient(text);
    EXPECT_EQ(lenient.ReleaseAfterMinutes.value, c.lenient);
    EXPECT_TRUE(lenient.DetectWeb) << "the other keys still count";
    const StrictConfig strict = decodeConfigStrict(text);
    EXPECT_EQ(strict.accepted, c.accepted);
    EXPECT_EQ(strict.value.ReleaseAfterMinutes.value, c.strict);
  }
  // Case-insensitive as every key, and written back as a number.
  EXPECT_EQ(decodeConfigLenient(R"({"releaseafterminutes":30})").ReleaseAfterMinutes.value, 30u);
  zobrinConfig config;
  config.ReleaseAfterMinutes.value = 0;
  EXPECT_NE(encodeConfig(config).find(R"("ProbeWhale":true,"ReleaseAfterMinutes":0,"FavoriteSites":[]})"), std::string::npos);
}

// The favourites as start-up reads them and as a posted text gives them:
// strings only, each once, at most twenty, in their order. Names are kept
// whether the catalogue has them or not: it is the tray that shows only
// those it has.
TEST(Settings, FavoriteSitesAreReadAsDistinctNamesUpToTwenty) {
  std::string many = "[";
  std::vector<std::string> first20;
  for (int i = 0; i < 25; ++i) {
    many += (i ? ",\"s" : "\"s") + std::to_string(i) + "\"";
    if (i < 20) first20.push_back("s" + std::to_string(i));
  }
  many += "]";
  const struct {
    const char* what;
    std::string value;  // empty: the key is missing
    std::vector<std::string> lenient;
    bool accepted;  // by the strict reading
  } cases[] = {
      {"missing", "", {}, true},
      {"empty", "[]", {}, true},
      {"names", R"(["우리은행"," IBK기업은행","없는 사이트"])", {"우리은행", " IBK기업은행", "없는 사이트"}, true},
      {"null", "null", {}, true},
      {"not a list: a string", R"("우리은행")", {}, false},
      {"not a list: an object", R"({"0":"우리은행"})", {}, false},
      {"not a list: a number", "3", {}, false},
      {"elements that are no string are left out", R"([1,"A",null,["B"],{"C":1},true,"D"])", {"A", "D"}, false},
      {"duplicates kept once, at the first place", R"(["A","B","A","b","B"])", {"A", "B", "b"}, true},
      {"more than twenty", many, first20, true},
  };
  for (const auto& c : cases) {
    const std::string text = c.value.empty() ? std::string(R"({"DetectWeb":true})")
                                             : std::string(R"({"DetectWeb":true,"FavoriteSites":)") + c.value + "}";
    SCOPED_TRACE(c.what);
    const zobrinConfig lenient = decodeConfigLenient(text);
    EXPECT_EQ(lenient.FavoriteSites, c.lenient);
    EXPECT_TRUE(lenient.DetectWeb) << "the other keys still count";
    const StrictConfig strict = decodeConfigStrict(text);
    EXPECT_EQ(strict.accepted, c.accepted);
    if (c.accepted) EXPECT_EQ(strict.value.FavoriteSites, c.lenient);
    EXPECT_EQ(namesFavoriteSites(text), !c.value.empty());
  }
  // Written last, after the settings that were there before.
  zobrinConfig config;
  config.FavoriteSites = {"우리은행", "\"따옴표\""};
  EXPECT_EQ(encodeConfig(config).substr(encodeConfig(config).find("\"ReleaseAfterMinutes\"")),
            R"("ReleaseAfterMinutes":10,"FavoriteSites":["우리은행","\"따옴표\""]})");
  EXPECT_EQ(decodeConfigLenient(encodeConfig(config)), config);
  // Only the top object's key counts.
  EXPECT_FALSE(namesFavoriteSites(R"({"x":{"FavoriteSites":[]}})"));
  EXPECT_FALSE(namesFavoriteSites(R"({"FavoriteSites":[] )"));
}

}  // namespace

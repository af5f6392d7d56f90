// The settings record: its file as start-up reads it, and a posted text as
// a request takes it.
#include "data/config.h"

#include <gtest/gtest.h>

#include "embedded/embed_all.h"

namespace {

constexpr const char* kBuiltInDefaults =
    R"({"DetectWeb":false,"BootOpenWeb":false,"RunAllStop":false,"RemoveNSSvc":false,"BootRun":false,)"
    R"("UseWinNoti":false,"MuteWinNoti":false,"ProbeIE":true,"ProbeChrome":true,"ProbeFirefox":true,)"
    R"("ProbeOldEdge":true,"ProbeWhale":true})";

TEST(Settings, EmbeddedDefaultFileIsTheExact130Bytes) {
  const std::string_view file = embedded::defaultConfig();
  EXPECT_EQ(file, R"({"DetectWeb":true,"BootOpenWeb":true,"RunAllStop":true,"RemoveNSSvc":false,"BootRun":false,)"
                  R"("UseWinNoti":true, "MuteWinNoti":false})");
  EXPECT_EQ(file.size(), 130u);
  EXPECT_EQ(encodeConfig(decodeConfigLenient(file)),
            R"({"DetectWeb":true,"BootOpenWeb":true,"RunAllStop":true,"RemoveNSSvc":false,"BootRun":false,)"
            R"("UseWinNoti":true,"MuteWinNoti":false,"ProbeIE":true,"ProbeChrome":true,"ProbeFirefox":true,)"
            R"("ProbeOldEdge":true,"ProbeWhale":true})");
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
       R"("ProbeOldEdge":true,"ProbeWhale":true})"},
      {"the string true leaves the field, other keys count", R"({"DetectWeb":"true","UseWinNoti":true})",
       R"({"DetectWeb":false,"BootOpenWeb":false,"RunAllStop":false,"RemoveNSSvc":false,"BootRun":false,)"
       R"("UseWinNoti":true,"MuteWinNoti":false,"ProbeIE":true,"ProbeChrome":true,"ProbeFirefox":true,)"
       R"("ProbeOldEdge":true,"ProbeWhale":true})"},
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
       R"("ProbeOldEdge":false,"ProbeWhale":false})"},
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

}  // namespace

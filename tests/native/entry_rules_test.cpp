// What a person may add to the catalogue: texts that show what they are,
// programs that are programs, the file an imported line runs and where it
// lies, and names compared in normalisation form C.
#include "control/entry_rules.h"

#include <gtest/gtest.h>

#include "base/nfc.h"
#include "console/catalogue_api.h"
#include "console/sharing_api.h"
#include "data/catalogue.h"
#include "tests/native/console_fixture.h"

namespace {

// Each case pairs an input with the exact bytes utf8::toNfc must return. Together the cases cover
// composing, reordering marks before composing, a blocked mark, an excluded composite, a
// singleton, a leading mark, invalid bytes and the empty string.
TEST(Nfc, ComposesDecomposedTextAndLeavesComposedAndInvalidTextAsItIs) {
  const struct {
    const char* what;
    std::string text, nfc;
  } cases[] = {
      {"Hangul jamo compose into syllables: 은행",
       "\xE1\x84\x8B\xE1\x85\xB3\xE1\x86\xAB\xE1\x84\x92\xE1\x85\xA2\xE1\x86\xBC", "은행"},
      {"a syllable and a trailing consonant: 가 + ᆨ is 각", "\xEA\xB0\x80\xE1\x86\xA8", "각"},
      {"composed Hangul stays", "국세청 홈택스", "국세청 홈택스"},
      {"e and a combining acute is é", "Caf\x65\xCC\x81", "Caf\xC3\xA9"},
      {"marks are put in their order first: a, dot below, acute", "a\xCC\x81\xCC\xA3",
       "\xE1\xBA\xA1\xCC\x81"},  // ạ then the acute
      {"a mark after a blocking mark of the same class stays apart", "a\xCC\x81\xCC\x81", "\xC3\xA1\xCC\x81"},
      {"an excluded composite stays decomposed", "\xE0\xA5\x98", "\xE0\xA4\x95\xE0\xA4\xBC"},  // क़ (U+0958)
      {"a singleton decomposes: the angstrom sign is Å", "\xE2\x84\xAB", "\xC3\x85"},
      {"ASCII and already composed Latin stay", "Wetax \xC3\xA9", "Wetax \xC3\xA9"},
      {"a leading mark stays",
       "\xCC\x81"
       "a",
       "\xCC\x81"
       "a"},
      {"invalid UTF-8 is left byte for byte", "e\xCC\x81\xFF", "e\xCC\x81\xFF"},
      {"empty", "", ""},
  };
  // The case's description goes into the failure message, so a failing row names itself instead of
  // showing two byte strings that may differ only in invisible marks.
  for (const auto& c : cases) EXPECT_EQ(utf8::toNfc(c.text), c.nfc) << c.what;
}

// The first two rows must yield no hit: Hangul, a Windows path, and no-break and ideographic
// spaces are ordinary text. Every other row holds one hidden code point, and both its value and
// its kind label must match.
TEST(EntryRules, HiddenCharactersAreFoundByKind) {
  const struct {
    std::string text;
    // A zero code point is also a real hit in the NUL row, so the loop decides whether a hit is
    // expected from an empty kind, not from this value.
    char32_t codePoint;  // 0: none
    // The NUL row builds its std::string with an explicit length of 3, because a plain literal
    // would end at the NUL.
    std::string kind;
  } cases[] = {
      {"국세청 홈택스 C:\\Program Files (x86)\\a.exe /s", 0, ""},
      {"\xE3\x80\x80\xC2\xA0 no-break and ideographic spaces", 0, ""},
      {"a\xE2\x80\xAE"
       "exe.bat",
       0x202E, "방향 제어 문자"},
      {"a\xE2\x80\xAA", 0x202A, "방향 제어 문자"},
      {"a\xE2\x81\xA6", 0x2066, "방향 제어 문자"},
      {"a\xE2\x81\xA9", 0x2069, "방향 제어 문자"},
      {"a\xE2\x80\x8E", 0x200E, "방향 제어 문자"},
      {"a\xE2\x80\x8F", 0x200F, "방향 제어 문자"},
      {"a\xE2\x80\x8B", 0x200B, "폭 없는 문자"},
      {"a\xE2\x80\x8D", 0x200D, "폭 없는 문자"},
      {"a\xE2\x81\xA0", 0x2060, "폭 없는 문자"},
      {"a\xEF\xBB\xBF", 0xFEFF, "폭 없는 문자"},
      {std::string("a\0b", 3), 0x0, "제어 문자"},
      {"a\tb", 0x9, "제어 문자"},
      {"a\nb", 0xA, "제어 문자"},
      {"a\x7F", 0x7F, "제어 문자"},
      {"a\xC2\x85", 0x85, "제어 문자"},
      {"a\xC2\x9F", 0x9F, "제어 문자"},
  };
  for (const auto& c : cases) {
    const std::optional<HiddenCharacter> found = findHiddenCharacter(c.text);
    if (c.kind.empty()) {
      EXPECT_FALSE(found) << c.text;
      continue;
    }
    // ASSERT returns from the whole test when nothing is found, so the next lines never
    // dereference an empty optional; the rows after it are then skipped.
    ASSERT_TRUE(found) << c.kind;
    EXPECT_EQ(found->codePoint, c.codePoint);
    EXPECT_EQ(found->kind, c.kind);
  }
}

// The rows expect programFileOf to return the executable's path with quotes and arguments removed,
// even when an unquoted path holds spaces. They expect an empty result for an empty line and for a
// batch file. The protected folders match whole segments on drive C in any case and with either
// slash. A lookalike folder name, "..", a doubled separator, another drive, a UNC path, SysWOW64
// and a bare name all count as outside.
TEST(EntryRules, AnImportedProgramIsMarkedOutsideTheFoldersOnlyAnAdministratorChanges) {
  const struct {
    const char* commandLine;
    const char* file;
    bool outside;
  } cases[] = {
      {"C:\\Program Files\\AhnLab\\Safe Transaction\\StSess.exe /s",
       "C:\\Program Files\\AhnLab\\Safe Transaction\\StSess.exe", false},
      {"\"c:\\program files (x86)\\Vendor\\agent.exe\" -tray", "c:\\program files (x86)\\Vendor\\agent.exe", false},
      {"C:\\WINDOWS\\system32\\rundll32.exe x.dll,Run", "C:\\WINDOWS\\system32\\rundll32.exe", false},
      {"C:/Program Files/Vendor/agent.exe", "C:/Program Files/Vendor/agent.exe", false},
      {"C:\\Users\\me\\AppData\\Local\\Vendor\\agent.exe -k", "C:\\Users\\me\\AppData\\Local\\Vendor\\agent.exe", true},
      {"C:\\Program Files Evil\\agent.exe", "C:\\Program Files Evil\\agent.exe", true},
      {"C:\\Program Files\\..\\Users\\me\\agent.exe", "C:\\Program Files\\..\\Users\\me\\agent.exe", true},
      {"C:\\Program Files\\\\agent.exe", "C:\\Program Files\\\\agent.exe", true},
      {"D:\\Program Files\\Vendor\\agent.exe", "D:\\Program Files\\Vendor\\agent.exe", true},
      {"C:\\Windows\\System32.exe", "C:\\Windows\\System32.exe", true},
      {"C:\\Windows\\SysWOW64\\a.exe", "C:\\Windows\\SysWOW64\\a.exe", true},
      {"\\\\server\\share\\agent.exe", "\\\\server\\share\\agent.exe", true},
      {"agent.exe -tray", "agent.exe", true},
      {"", "", false},
      {"C:\\Vendor\\start.bat", "", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(programFileOf(c.commandLine), c.file) << c.commandLine;
    // The check is skipped when programFileOf gives an empty string, so the outside flag of the
    // two rows without a program file is never read.
    if (*c.file) EXPECT_EQ(isOutsideProtectedFolders(c.file), c.outside) << c.file;
  }
}

// Each refused entry, and the same entry without the fault, through both
// doors: the page's new-site route and the import.
class EntryDoors : public ::testing::Test, protected ConsoleFixture {};

// Every case goes through both routes, each starting from an empty catalogue. A taken entry leaves
// exactly one target and a refused one leaves none, and both routes must give the same reason
// text. An empty command line is taken, while scripts and extensionless names are refused whether
// or not they are quoted.
TEST_F(EntryDoors, NewTargetAndTheImportRefuseWhatHidesOrIsNoProgramAndSayWhy) {
  const std::string rlo = "\xE2\x80\xAE", zwsp = "\xE2\x80\x8B", lrm = "\xE2\x80\x8E";
  // Process is an optional list, so it is emplaced before the single process is pushed.
  auto site = [](std::string name, std::string process, std::string commandLine) {
    oneTarget t;
    t.SiteName = std::move(name);
    t.Process.emplace();
    t.Process->push_back(Win32_Process{0, std::move(process), std::move(commandLine), "", ""});
    return t;
  };
  auto withService = [](oneTarget t, bool refusing, std::string name, std::string path) {
    // The refusing flag picks NsService, otherwise Service, and the reason texts in the cases
    // differ between the two lists.
    auto& list = refusing ? t.NsService : t.Service;
    list.emplace();
    Win32_Service s;
    s.Name = std::move(name);
    s.PathName = std::move(path);
    list->push_back(s);
    return t;
  };
  // A program under a protected folder with one argument. Rows that fault another part reuse it,
  // so their refusal comes only from the one hidden character.
  const std::string exe = "C:\\Program Files\\V\\a.exe /s";
  const struct {
    const char* what;
    oneTarget entry;
    // An empty reason means the entry must be taken. The new-target reply body is then empty and
    // the import reports one Added.
    std::string reason;  // empty: taken
  } cases[] = {
      {"a program", site("은행", "a.exe", exe), ""},
      {"an empty command line", site("은행", "a.exe", ""), ""},
      {"a batch file", site("은행", "t.bat", "C:\\V\\t.bat a\" & calc & \"b"),
       "프로그램 t.bat: 명령줄에 실행 파일(.exe)이 없습니다. 실행 파일(.exe)만 프로그램으로 등록할 수 있습니다."},
      {"a command file", site("은행", "t.cmd", "C:\\V\\t.cmd"),
       "프로그램 t.cmd: 명령줄에 실행 파일(.exe)이 없습니다. 실행 파일(.exe)만 프로그램으로 등록할 수 있습니다."},
      {"a quoted script", site("은행", "t.js", "\"C:\\V\\t.js\" x"),
       "프로그램 t.js: 프로그램이 실행 파일(.exe)이 아닙니다. 실행 파일(.exe)만 프로그램으로 등록할 수 있습니다."},
      {"no extension", site("은행", "agent", "C:\\V\\agent -k"),
       "프로그램 agent: 명령줄에 실행 파일(.exe)이 없습니다. 실행 파일(.exe)만 프로그램으로 등록할 수 있습니다."},
      {"a bidirectional control in the site name", site("은행" + rlo + "exe", "a.exe", exe),
       "사이트 이름에 방향 제어 문자(U+202E)가 있습니다. 보이는 것과 다르게 읽히거나 실행될 수 있어 받지 않습니다."},
      {"a zero-width character in a program's name", site("은행", "a" + zwsp + ".exe", exe),
       "프로그램 이름에 폭 없는 문자(U+200B)가 있습니다. 보이는 것과 다르게 읽히거나 실행될 수 있어 받지 않습니다."},
      {"a control character in a command line", site("은행", "a.exe", exe + "\r\nx"),
       "프로그램 a.exe의 명령줄에 제어 문자(U+000D)가 있습니다. 보이는 것과 다르게 읽히거나 실행될 수 있어 받지 "
       "않습니다."},
      {"a mark in a command line", site("은행", "a.exe", "C:\\Program Files\\V\\" + lrm + "a.exe"),
       "프로그램 a.exe의 명령줄에 방향 제어 문자(U+200E)가 있습니다. 보이는 것과 다르게 읽히거나 실행될 수 있어 받지 "
       "않습니다."},
      {"a C1 control in a service name", withService(site("은행", "a.exe", exe), false, "S\xC2\x9Bvc", ""),
       "정지가능 서비스 이름에 제어 문자(U+009B)가 있습니다. 보이는 것과 다르게 읽히거나 실행될 수 있어 받지 "
       "않습니다."},
      {"a zero-width no-break space in a refusing service's path",
       withService(site("은행", "a.exe", exe), true, "NSvc", "C:\\V\\\xEF\xBB\xBFn.exe"),
       "정지불가 서비스 NSvc의 경로에 폭 없는 문자(U+FEFF)가 있습니다. 보이는 것과 다르게 읽히거나 실행될 수 있어 받지 "
       "않습니다."},
  };
  for (const auto& c : cases) {
    // The catalogue is reset before each route so that the count check after it sees only what
    // that route added.
    setCatalogue(R"({"Targets":[]})");
    // The same encoded text goes to the new-target route and, wrapped in a Targets list, to the
    // import, so both routes judge identical bytes.
    const std::string text = encodeEntry(c.entry);
    const HttpReply added = get("/newTarget", {{"target", text}});
    std::string answer;
    // The expected refusal body is written with json::writeString, so the reason is quoted and
    // escaped as JSON before the whole reply is compared.
    if (!c.reason.empty()) {
      answer = R"({"Added":false,"Reason":)";
      json::writeString(answer, c.reason);
      answer += "}";
    }
    EXPECT_EQ(added.body, answer) << c.what;
    EXPECT_EQ(listItems(ctx.catalogue.Targets).size(), c.reason.empty() ? 1u : 0u) << c.what;

    setCatalogue(R"({"Targets":[]})");
    const std::string file = R"({"Targets":[)" + text + "]}";
    // For a taken entry only an empty RefusedEntries list is looked for in the preview. The rest
    // of its body is not what this test is about.
    const HttpReply preview = get("/importTargets", {{"targets", file}, {"preview", "1"}});
    if (c.reason.empty()) {
      EXPECT_NE(preview.body.find(R"("RefusedEntries":[])"), std::string::npos) << c.what;
    } else {
      std::string refused = R"("RefusedEntries":[{"SiteName":)";
      json::writeString(refused, c.entry.SiteName);
      refused += R"(,"Reason":)";
      json::writeString(refused, c.reason);
      // rfind with position 0 returns 0 only when the body starts with the given text. This checks
      // the preview's beginning byte for byte: the counts, the empty Entries and Programs, the one
      // refused entry with its site name and reason, and the empty Overlaps.
      EXPECT_EQ(
          preview.body.rfind(
              R"({"Added":0,"Skipped":0,"Rejected":0,"Refused":1,"Entries":[],"Programs":[],)" + refused +
                  R"(}],"Overlaps":[]})",
              0),
          0u)
          << c.what << ": " << preview.body;
    }
    // The catalogue is not reset after the preview. An expected Added of 1 therefore also shows
    // that the preview stored nothing, since a stored entry would have made this import skip it.
    const HttpReply imported = get("/importTargets", {{"targets", file}});
    // A refused entry adds a Refused count to the reply, while a taken one gives only the three
    // counts.
    EXPECT_EQ(imported.body, c.reason.empty() ? R"({"Added":1,"Skipped":0,"Rejected":0})"
                                              : R"({"Added":0,"Skipped":0,"Rejected":0,"Refused":1})")
        << c.what;
    EXPECT_EQ(listItems(ctx.catalogue.Targets).size(), c.reason.empty() ? 1u : 0u) << c.what;
  }
}

// An older catalogue that holds a batch file keeps it: only what people
// add is judged.
TEST_F(EntryDoors, AnOlderCatalogueKeepsWhatTheDoorsRefuse) {
  // A catalogue that already holds a batch-file program, which both routes would refuse.
  const std::string older =
      R"({"Targets":[{"SiteName":"은행","Process":[{"Name":"t.bat","CommandLine":"C:\\V\\t.bat"}]}]})";
  setCatalogue(older);
  // Loading keeps the entry, so the entry rules are not applied when a catalogue is read.
  ASSERT_EQ(listItems(ctx.catalogue.Targets).size(), 1u);
  // Deleting an absent name sends the catalogue through the delete route, and the next check
  // expects the batch entry to come through unchanged.
  EXPECT_EQ(get("/delTarget", {{"siteName", "없음"}}).body, "");
  // The encodings are compared against a fresh decode of the same text, which checks the whole
  // catalogue rather than only the target count.
  EXPECT_EQ(encodeCatalogue(ctx.catalogue), encodeCatalogue(decodeCatalogue(older).catalogue));
}

// A name composed in one text and decomposed in another is the same site.
TEST(Import, NamesAreComparedComposed) {
  const std::string nfd = "\xE1\x84\x8B\xE1\x85\xB3\xE1\x86\xAB\xE1\x84\x92\xE1\x85\xA2\xE1\x86\xBC";  // 은행 as jamo
  const struct {
    const char* what;
    std::string catalogue, text;
    // A name that matches in either form moves the count from the first field to the second. When
    // both forms arrive in one text, the first is counted in the first field and the second
    // matches it.
    ImportCounts counts;
  } cases[] = {
      {"decomposed against a composed catalogue name",
       R"({"Targets":[{"SiteName":"은행"}]})",
       R"({"Targets":[{"SiteName":")" + nfd + R"("}]})",
       {0, 1, 0, false}},
      {"composed against a decomposed catalogue name",
       R"({"Targets":[{"SiteName":")" + nfd + R"("}]})",
       R"({"Targets":[{"SiteName":"은행"}]})",
       {0, 1, 0, false}},
      {"both forms in one text",
       R"({"Targets":[]})",
       R"({"Targets":[{"SiteName":"은행"},{"SiteName":")" + nfd + R"("}]})",
       {1, 1, 0, false}},
      {"Latin with a combining mark",
       R"({"Targets":[{"SiteName":"Caf\u00e9"}]})",
       R"({"Targets":[{"SiteName":"Cafe\u0301"}]})",
       {0, 1, 0, false}},
  };
  for (const auto& c : cases) {
    // Each row decodes its own catalogue, so no row sees another's imports.
    targetData catalogue = decodeCatalogue(c.catalogue).catalogue;
    EXPECT_EQ(importEntries(catalogue, c.text), c.counts) << c.what;
  }
  // A name is stored as it was given.
  targetData catalogue = decodeCatalogue(R"({"Targets":[]})").catalogue;
  // Matching uses the composed form, but the stored name keeps the bytes it was imported with.
  importEntries(catalogue, R"({"Targets":[{"SiteName":")" + nfd + R"("}]})");
  EXPECT_EQ(listItems(catalogue.Targets).front().SiteName, nfd);
}

}  // namespace

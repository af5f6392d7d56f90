// Sharing catalogue entries: the export of chosen entries, the import's
// counts, its preview and the bounds of its reading, and the activity
// route that shows what the program did.
#include <gtest/gtest.h>

#include "console/sharing_api.h"
#include "data/catalogue.h"
#include "tests/native/console_fixture.h"

namespace {

class SharingTest : public ::testing::Test, protected ConsoleFixture {};

TEST(Import, CountsNewExistingAndRejectedEntriesAndRefusesTextsThatAreNoCatalogue) {
  const std::string existing = R"({"Targets":[{"SiteName":"은행"}]})";
  const struct {
    const char* what;
    std::string text;
    ImportCounts counts;
    std::vector<std::string> names;  // the catalogue's afterwards
  } cases[] = {
      {"new entries, in order",
       R"({"Targets":[{"SiteName":"국세청"},{"SiteName":"카드"}]})",
       {2, 0, 0, false},
       {"은행", "국세청", "카드"}},
      {"a name already there, and one repeated within the file",
       R"({"Targets":[{"SiteName":"은행"},{"SiteName":"카드"},{"SiteName":"카드"}]})",
       {1, 2, 0, false},
       {"은행", "카드"}},
      {"an empty name, a wrong type inside an entry, an entry that is no object",
       R"({"Targets":[{"SiteName":""},{"SiteName":"카드","Process":[{"ProcessId":-1}]},7,{"SiteName":"증권"}]})",
       {1, 0, 3, false},
       {"은행", "증권"}},
      {"a name repeated after a rejected copy is new",
       R"({"Targets":[{"SiteName":"카드","Process":"x"},{"SiteName":"카드"}]})",
       {1, 0, 1, false},
       {"은행", "카드"}},
      // The list's key in another letter case binds it all the same, and a
      // fault inside an entry still rejects that entry alone.
      {"the list under another letter case, a wrong type inside an entry",
       R"({"targets":[{"SiteName":"카드","Process":[{"ProcessId":"x"}]},{"SiteName":"증권"}]})",
       {1, 0, 1, false},
       {"은행", "증권"}},
      {"a list of the wrong elements under another letter case", R"({"TARGETS":"x"})", {0, 0, 0, true}, {"은행"}},
      // A site looked for as a part of every title: blanks alone are no name.
      {"names of blanks only",
       "{\"Targets\":[{\"SiteName\":\" \"},{\"SiteName\":\"\\t\"},{\"SiteName\":\"\xE3\x80\x80\"},"
       "{\"SiteName\":\" 카드\"}]}",
       {1, 0, 3, false},
       {"은행", " 카드"}},
      // The later list stands; the faults of the one it replaced are not its.
      {"two lists, the first with a fault",
       R"({"Targets":[{"SiteName":"카드","Process":"x"}],"targets":[{"SiteName":"증권"}]})",
       {1, 0, 0, false},
       {"은행", "증권"}},
      {"an empty list", R"({"Targets":[]})", {0, 0, 0, false}, {"은행"}},
      {"no JSON", "Targets", {0, 0, 0, true}, {"은행"}},
      {"JSON of another shape", R"({"DetectWeb":true})", {0, 0, 0, true}, {"은행"}},
      {"a list that is no list", R"({"Targets":{"SiteName":"카드"}})", {0, 0, 0, true}, {"은행"}},
      {"a bare list", R"([{"SiteName":"카드"}])", {0, 0, 0, true}, {"은행"}},
      {"the empty text", "", {0, 0, 0, true}, {"은행"}},
  };
  for (const auto& c : cases) {
    targetData catalogue = decodeCatalogue(existing).catalogue;
    EXPECT_EQ(importEntries(catalogue, c.text), c.counts) << c.what;
    std::vector<std::string> names;
    for (const oneTarget& e : listItems(catalogue.Targets)) names.push_back(e.SiteName);
    EXPECT_EQ(names, c.names) << c.what;
  }
}

TEST(Import, OneImportAddsAtMostTheLimitAndCountsTheRest) {
  std::string text = R"({"Targets":[{"SiteName":"은행"})";
  for (std::int64_t i = 0; i < kImportLimit + 2; ++i) text += R"(,{"SiteName":"site )" + std::to_string(i) + "\"}";
  text += "]}";
  targetData catalogue = decodeCatalogue(R"({"Targets":[{"SiteName":"은행"}]})").catalogue;
  ImportCounts expected;
  expected.Added = kImportLimit;
  expected.Skipped = 1;
  expected.OverLimit = 2;
  EXPECT_EQ(importEntries(catalogue, text), expected);
  const std::span<const oneTarget> entries = listItems(catalogue.Targets);
  ASSERT_EQ(entries.size(), static_cast<std::size_t>(kImportLimit + 1));
  EXPECT_EQ(entries.back().SiteName, "site " + std::to_string(kImportLimit - 1));
}

// The entries that one import reads whole, and the names of those after
// them: at the bound, past it, with repeats and faults among them.
TEST(Import, AReadKeepsAtMostItsBoundWholeAndTheNamesOfTheRest) {
  const struct {
    const char* what;
    std::string list;
    std::vector<std::string> whole, names;
    std::int64_t rejected, repeated;
  } cases[] = {
      {"at the bound", R"({"SiteName":"a"},{"SiteName":"b"})", {"a", "b"}, {}, 0, 0},
      {"past it",
       R"({"SiteName":"a"},{"SiteName":"b"},{"SiteName":"c"},{"SiteName":"d"})",
       {"a", "b"},
       {"c", "d"},
       0,
       0},
      {"faults and repeats are not kept and take no place",
       R"({"SiteName":"a"},1,{"SiteName":"a"},{"SiteName":""},{"SiteName":"b","Process":[{"Name":1}]},)"
       R"({"SiteName":"b"},{"SiteName":"c"},{"SiteName":"c"},{"SiteName":"a"})",
       {"a", "b"},
       {"c"},
       3,
       3},
  };
  for (const auto& c : cases) {
    const ImportOffer offer = readImport(R"({"Targets":[)" + c.list + "]}", 2);
    ASSERT_FALSE(offer.invalid) << c.what;
    std::vector<std::string> whole;
    for (const oneTarget& e : offer.entries) whole.push_back(e.SiteName);
    EXPECT_EQ(whole, c.whole) << c.what;
    EXPECT_EQ(offer.laterNames, c.names) << c.what;
    EXPECT_EQ(offer.rejected, c.rejected) << c.what;
    EXPECT_EQ(offer.repeated, c.repeated) << c.what;
  }
}

// Past the entries read whole, a name the catalogue has is still told as
// such, and a new one is not added even when the limit was not reached.
TEST(Import, NamesPastTheEntriesReadWholeAreCountedNotAdded) {
  targetData catalogue;
  catalogue.Targets.emplace();
  std::string text = R"({"Targets":[)";
  // The catalogue has the first 1500 names; 500 new ones fill the entries
  // read whole, then come one name that it has and two new ones.
  for (std::size_t i = 0; i < kImportRead + 3; ++i) {
    const std::string name = "site " + std::to_string(i < kImportRead ? i : i == kImportRead ? 0 : i);
    if (i < 1500) catalogue.Targets->push_back(oneTarget{name, {}, {}, {}});
    text += std::string(i ? "," : "") + R"({"SiteName":")" + name + "\"}";
  }
  text += "]}";
  ImportCounts expected;
  expected.Added = static_cast<std::int64_t>(kImportRead) - 1500;
  expected.Skipped = 1501;
  expected.OverLimit = 2;
  EXPECT_EQ(importEntries(catalogue, text), expected);
  EXPECT_EQ(catalogue.Targets->size(), kImportRead);
}

// The preview judges as the import does and changes nothing: not the
// catalogue, not its file, not the activity.
TEST_F(SharingTest, APreviewAnswersWhatTheImportWouldAddAndChangesNothing) {
  const std::string bank =
      R"({"SiteName":"은행","SiteUrl":"","Process":[{"ProcessId":0,"Name":"a.exe","CommandLine":"C:\\A\\a.exe /t \u0026","Status":"","Description":""}],)"
      R"("Service":[{"ProcessId":0,"AcceptStop":true,"Name":"ASvc","Caption":"","PathName":"","State":"","Description":""}],)"
      R"("NsService":[{"ProcessId":0,"AcceptStop":false,"Name":"NSvc","Caption":"","PathName":"","State":"","Description":""}]})";
  std::string many = R"({"Targets":[)";
  for (std::int64_t i = 0; i <= kImportLimit; ++i)
    many += std::string(i ? "," : "") + R"({"SiteName":"s)" + std::to_string(i) + "\"}";
  many += "]}";
  const struct {
    const char* what;
    std::string text;
    std::string counts;  // the answer without its entries
    std::vector<std::string> names;
  } cases[] = {
      {"new, existing, repeated and faulty entries",
       R"({"Targets":[)" + bank +
           R"(,{"SiteName":"국세청"},{"SiteName":"카드"},{"SiteName":" "},{"SiteName":"카드"},7]})",
       R"({"Added":2,"Skipped":2,"Rejected":2)",
       {"은행", "카드"}},
      {"past the limit", many, R"({"Added":1000,"Skipped":0,"Rejected":0,"OverLimit":1,"Limit":1000)", {}},
      {"no catalogue", "{oops", R"({"Added":0,"Skipped":0,"Rejected":0,"Invalid":true)", {}},
  };
  for (const auto& c : cases) {
    setCatalogue(R"({"Targets":[{"SiteName":"국세청"}]})");
    fs.files.erase("/zobrin.json");
    const std::size_t events = ctx.activity.newestFirst().size();

    const HttpReply preview = get("/importTargets", {{"targets", c.text}, {"preview", "1"}});
    ASSERT_EQ(preview.body.rfind(c.counts + R"(,"Entries":[)", 0), 0u) << c.what << ": " << preview.body;
    EXPECT_EQ(encodeCatalogue(ctx.catalogue),
              R"({"Targets":[{"SiteName":"국세청","SiteUrl":"","Process":null,"Service":null,"NsService":null}]})")
        << c.what;
    EXPECT_EQ(fs.files.count("/zobrin.json"), 0u) << c.what;
    EXPECT_EQ(ctx.activity.newestFirst().size(), events) << c.what;

    const HttpReply imported = get("/importTargets", {{"targets", c.text}});
    EXPECT_EQ(imported.body, c.counts + "}") << c.what;
    const std::span<const oneTarget> entries = listItems(ctx.catalogue.Targets);
    if (c.names.empty()) continue;
    // The entries shown are exactly those added, each in full.
    std::string shown = c.counts + R"(,"Entries":[)";
    for (std::size_t i = 1; i < entries.size(); ++i) shown += (i > 1 ? "," : "") + encodeEntry(entries[i]);
    // Then the file each program runs, entry by entry, and no refusal.
    EXPECT_EQ(preview.body,
              shown + R"(],"Programs":[[{"File":"C:\\A\\a.exe","Outside":true}],[]],"RefusedEntries":[],"Overlaps":[]})")
        << c.what;
    EXPECT_EQ(preview.body.find(R"({"Added":2,"Skipped":2,"Rejected":2,"Entries":[)" + bank), 0u) << c.what;
  }
}

// An import takes names that hold, or are held by, another site's name, as
// a shared file may rely on them, and its preview names each with the first
// site it overlaps: catalogued, or added before it by the same file.
TEST_F(SharingTest, APreviewWarnsOfNamesThatOverlapAnotherSitesAndTheImportTakesThem) {
  setCatalogue(R"({"Targets":[{"SiteName":"KB국민은행"},{"SiteName":" 민원24"}]})");
  const std::string text = R"({"Targets":[{"SiteName":"국민은행"},{"SiteName":"경찰청교통민원24"},)"
                           R"({"SiteName":"신한은행"},{"SiteName":"신한 "},{"SiteName":"우리카드"}]})";
  const HttpReply preview = get("/importTargets", {{"targets", text}, {"preview", "1"}});
  const std::string overlaps = R"("Overlaps":[{"SiteName":"국민은행","Other":"KB국민은행"},)"
                               R"({"SiteName":"경찰청교통민원24","Other":" 민원24"},)"
                               R"({"SiteName":"신한 ","Other":"신한은행"}]})";
  ASSERT_GE(preview.body.size(), overlaps.size());
  EXPECT_EQ(preview.body.substr(preview.body.size() - overlaps.size()), overlaps) << preview.body;
  EXPECT_EQ(get("/importTargets", {{"targets", text}}).body, R"({"Added":5,"Skipped":0,"Rejected":0})");
  EXPECT_EQ(listItems(ctx.catalogue.Targets).size(), 7u);
}

TEST_F(SharingTest, TheImportsAnswerSaysWhatWasLeftOutAndWhatWasNotSaved) {
  std::string text = R"({"Targets":[)";
  for (std::int64_t i = 0; i <= kImportLimit; ++i)
    text += std::string(i ? "," : "") + R"({"SiteName":"s)" + std::to_string(i) + "\"}";
  text += "]}";
  fs.failWrites.insert("/zobrin.json");
  EXPECT_EQ(get("/importTargets", {{"targets", text}}).body,
            R"({"Added":1000,"Skipped":0,"Rejected":0,"OverLimit":1,"Limit":1000,"Saved":false,)"
            R"("Error":"cannot write /zobrin.json"})");
  EXPECT_EQ(listItems(ctx.catalogue.Targets).size(), 1000u) << "kept in memory";
  const std::vector<ActivityEvent> events = ctx.activity.newestFirst();
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(activityText(events[0]), "사이트 가져오기: 1000개 추가, 이미 있음 0, 읽을 수 없음 0, 가져오지 않음 1");
  EXPECT_EQ(activityText(events[1]), "사이트 목록 저장 실패: cannot write /zobrin.json");
}

// Every field an import can answer, in the order the page has always had
// them: the counts, those past the limit, the refused, the failed save, and
// with a preview each program's file and each refusal.
TEST_F(SharingTest, TheImportsAnswerHoldsEveryFieldItHasInItsOrder) {
  std::string text = R"({"Targets":[{"SiteName":"숨은\u200b이름"},)"
                     R"({"SiteName":"둘","Process":[{"Name":"a.exe","CommandLine":"\"C:\\Program Files\\A\\a.exe\" -x"},)"
                     R"({"Name":"b.exe","CommandLine":""},{"Name":"c.exe","CommandLine":"C:\\c<d>.exe"}]})";
  for (std::int64_t i = 0; i < kImportLimit; ++i) text += R"(,{"SiteName":"s)" + std::to_string(i) + "\"}";
  text += "]}";
  const HttpReply preview = get("/importTargets", {{"targets", text}, {"preview", "1"}});
  const std::string counts = R"({"Added":1000,"Skipped":0,"Rejected":0,"OverLimit":1,"Limit":1000,"Refused":1)";
  ASSERT_EQ(preview.body.rfind(counts + R"(,"Entries":[{"SiteName":"둘",)", 0), 0u) << preview.body.substr(0, 200);
  const std::string programs = R"(],"Programs":[[{"File":"C:\\Program Files\\A\\a.exe","Outside":false},)"
                               R"({"File":"","Outside":false},{"File":"C:\\c\u003cd\u003e.exe","Outside":true}],[],)";
  EXPECT_NE(preview.body.find(programs), std::string::npos);
  const std::string ending =
      R"(,[]],"RefusedEntries":[{"SiteName":"숨은)" "\xE2\x80\x8B" R"(이름","Reason":)";
  EXPECT_NE(preview.body.find(ending), std::string::npos);
  EXPECT_EQ(preview.body.substr(preview.body.size() - 4), "\"}]}");

  fs.failWrites.insert("/zobrin.json");
  EXPECT_EQ(get("/importTargets", {{"targets", text}}).body,
            counts + R"(,"Saved":false,"Error":"cannot write /zobrin.json"})");
  // The activity counts them in the page's words.
  const std::vector<ActivityEvent> events = ctx.activity.newestFirst();
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(activityText(events[0]),
            "사이트 가져오기: 1000개 추가, 이미 있음 0, 읽을 수 없음 0, 받지 않음 1, 가져오지 않음 1");
}

TEST_F(SharingTest, AnExportedEntryComesBackByteForByteAndASecondImportAddsNothing) {
  const std::string bank =
      R"({"SiteName":"은행","SiteUrl":"https://bank.example/","Process":[{"ProcessId":0,"Name":"a.exe","CommandLine":"C:\\A\\a.exe /t","Status":"","Description":"\u003cb\u003e"}],"Service":[],"NsService":null})";
  setCatalogue(R"({"Targets":[)" + bank + R"(,{"SiteName":"국세청"},{"SiteName":"카드"}]})");
  const std::string before = encodeCatalogue(ctx.catalogue);

  const HttpReply exported = get("/exportTargets", {{"siteNames", R"(["은행","카드"])"}});
  ASSERT_EQ(exported.status, 200);
  ASSERT_NE(exported.header("Content-Disposition"), nullptr);
  EXPECT_EQ(*exported.header("Content-Disposition"), "attachment; filename=\"zobrin-sites.json\"");
  EXPECT_EQ(exported.body.find(R"({"Targets":[)" + encodeEntry((*ctx.catalogue.Targets)[0])), 0u);
  EXPECT_EQ(get("/exportTargets", {{"siteNames", "not a list"}}).status, 400);

  EXPECT_EQ(get("/delTarget", {{"siteName", "은행"}}).status, 200);
  EXPECT_EQ(get("/delTarget", {{"siteName", "카드"}}).status, 200);
  // The page posts the file as a form body.
  Call post{"/importTargets"};
  post.method = "POST";
  post.headers["content-type"] = "application/x-www-form-urlencoded";
  HttpRequest request = requestFor(post);
  request.body = encodeQuery({{"targets", exported.body}});
  readParameters(request);
  EXPECT_EQ(handleRequest(request, ctx).body, R"({"Added":2,"Skipped":0,"Rejected":0})");
  EXPECT_EQ(savedCatalogue(), encodeCatalogue(ctx.catalogue));
  // The entries come back at the end, each as it was written.
  EXPECT_NE(savedCatalogue().find(bank), std::string::npos);
  EXPECT_EQ(savedCatalogue().size(), before.size());

  const std::string saved = savedCatalogue();
  EXPECT_EQ(get("/importTargets", {{"targets", exported.body}}).body, R"({"Added":0,"Skipped":2,"Rejected":0})");
  EXPECT_EQ(savedCatalogue(), saved);
  EXPECT_EQ(get("/importTargets", {{"targets", "{oops"}}).body,
            R"({"Added":0,"Skipped":0,"Rejected":0,"Invalid":true})");
}

TEST_F(SharingTest, TheActivityRouteAnswersTheEventsNewestFirstInThePagesAccessOnly) {
  setCatalogue(R"({"Targets":[{"SiteName":"은행","Service":[{"Name":"Vsvc"}]}]})");
  Win32_Service installed;  // and stopped
  installed.Name = "Vsvc";
  wmi.services = {installed};
  runner.respond = [](const RunnerCall&) { return CommandOutput{"", Error::of("exit 2"), 2}; };
  get("/allStopAndStart", {{"cmd", "start"}});
  get("/newTarget", {{"target", R"({"SiteName":"카드"})"}});

  const std::string body = get("/getActivity").body;
  const std::size_t added = body.find(R"("Cause":"사이트 추가","Sites":["카드"],"Commands":[])");
  const std::size_t started = body.find(R"("Cause":"전체 시작","Sites":["은행"],"Commands":[{"Command":)");
  ASSERT_NE(added, std::string::npos) << body;
  ASSERT_NE(started, std::string::npos) << body;
  EXPECT_LT(added, started) << "newest first";
  EXPECT_NE(body.find(R"(net.exe start Vsvc","Outcome":"exit 2","Failed":true,"Kind":"exit","ExitCode":2}])"), std::string::npos) << body;
  EXPECT_EQ(body.find(R"({"Events":[{"Time":")"), 0u);

  Call plain{"/getActivity"};
  plain.headers.erase("x-requested-with");
  EXPECT_EQ(send(plain).status, 403);
}

}  // namespace

// Sharing catalogue entries: the export of chosen entries, the import's
// counts, and the activity route that shows what the program did.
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

TEST_F(SharingTest, TheImportsAnswerSaysWhatWasLeftOutAndWhatWasNotSaved) {
  std::string text = R"({"Targets":[)";
  for (std::int64_t i = 0; i <= kImportLimit; ++i) text += std::string(i ? "," : "") + R"({"SiteName":"s)" + std::to_string(i) + "\"}";
  text += "]}";
  fs.failWrites.insert("/zobrin.json");
  EXPECT_EQ(get("/importTargets", {{"targets", text}}).body,
            R"({"Added":1000,"Skipped":0,"Rejected":0,"OverLimit":1,"Limit":1000,"Saved":false,)"
            R"("Error":"cannot write /zobrin.json"})");
  EXPECT_EQ(listItems(ctx.catalogue.Targets).size(), 1000u) << "kept in memory";
  const std::vector<ActivityEvent> events = ctx.activity.newestFirst();
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events[0].Text, "사이트 가져오기: 1000개 추가, 이미 있음 0, 읽을 수 없음 0, 한도 초과 1");
  EXPECT_EQ(events[1].Text, "사이트 목록 저장 실패: cannot write /zobrin.json");
}

TEST_F(SharingTest, AnExportedEntryComesBackByteForByteAndASecondImportAddsNothing) {
  const std::string bank =
      R"({"SiteName":"은행","Process":[{"ProcessId":0,"Name":"a.exe","CommandLine":"C:\\A\\a.exe /t","Status":"","Description":"\u003cb\u003e"}],"Service":[],"NsService":null})";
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
  runner.respond = [](const RunnerCall&) { return CommandOutput{"", Error::of("exit 2"), 2}; };
  get("/allStopAndStart", {{"cmd", "start"}});
  get("/newTarget", {{"target", R"({"SiteName":"카드"})"}});

  const std::string body = get("/getActivity").body;
  const std::size_t added = body.find(R"("Cause":"사이트 추가","Sites":["카드"],"Commands":[])");
  const std::size_t started = body.find(R"("Cause":"전체 시작","Sites":["은행"],"Commands":[{"Command":)");
  ASSERT_NE(added, std::string::npos) << body;
  ASSERT_NE(started, std::string::npos) << body;
  EXPECT_LT(added, started) << "newest first";
  EXPECT_NE(body.find(R"(net start Vsvc","Outcome":"exit 2","Failed":true}])"), std::string::npos) << body;
  EXPECT_EQ(body.find(R"({"Events":[{"Time":")"), 0u);

  Call plain{"/getActivity"};
  plain.headers.erase("x-requested-with");
  EXPECT_EQ(send(plain).status, 403);
}

}  // namespace

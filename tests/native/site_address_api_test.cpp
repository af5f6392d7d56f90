// The sites' addresses and the favourites from the page: the new entry's
// address, its change, the default address offered, and the favourites'
// marks beside the settings form.
#include <gtest/gtest.h>

#include "data/config.h"
#include "tests/native/console_fixture.h"

namespace {

class SiteAddressTest : public ::testing::Test, protected ConsoleFixture {
 protected:
  std::vector<std::string> urls() const {
    std::vector<std::string> out;
    for (const oneTarget& e : catalogueEntries(ctx.catalogue)) out.push_back(e.SiteUrl);
    return out;
  }
  std::string reason(const std::string& text) { return R"({"Added":false,"Reason":")" + text + "\"}"; }
};

TEST_F(SiteAddressTest, ANewEntryTakesTheAddressAskedNextToItsNameByTheRule) {
  EXPECT_EQ(get("/newTarget", {{"target", R"({"SiteName":"정부24"})"}, {"siteUrl", " https://www.gov.kr/ "}}).body, "");
  EXPECT_EQ(get("/newTarget", {{"target", R"({"SiteName":"홈택스"})"}, {"siteUrl", ""}}).body, "");
  // The entry's own field goes through the same rule.
  EXPECT_EQ(get("/newTarget", {{"target", R"({"SiteName":"위택스","SiteUrl":"https://www.wetax.go.kr/"})"}}).body, "");
  EXPECT_EQ(urls(), (std::vector<std::string>{"https://www.gov.kr/", "", "https://www.wetax.go.kr/"}));
  EXPECT_NE(savedCatalogue().find(R"({"SiteName":"정부24","SiteUrl":"https://www.gov.kr/","Process":null)"),
            std::string::npos);

  const std::string saved = savedCatalogue();
  const std::string scheme = reason("주소는 http:// 또는 https://로 시작해야 합니다.");
  EXPECT_EQ(get("/newTarget", {{"target", R"({"SiteName":"은행"})"}, {"siteUrl", "javascript:alert(1)"}}).body, scheme);
  EXPECT_EQ(get("/newTarget", {{"target", R"({"SiteName":"은행","SiteUrl":"file:///C:/x.exe"})"}}).body, scheme);
  EXPECT_EQ(get("/newTarget", {{"target", R"({"SiteName":"은행","SiteUrl":5})"}}).body,
            reason("사이트 항목을 읽을 수 없습니다."));
  EXPECT_EQ(catalogueEntries(ctx.catalogue).size(), 3u);
  EXPECT_EQ(savedCatalogue(), saved);
}

TEST_F(SiteAddressTest, SetSiteUrlStoresOnEveryEntryOfTheNameAndSaves) {
  setCatalogue(R"({"Targets":[{"SiteName":"A"},{"SiteName":"B","SiteUrl":"https://b.kr/"},{"SiteName":"A"},)"
               R"({"SiteName":" A"}]})");
  EXPECT_EQ(get("/setSiteUrl", {{"site", "A"}, {"url", "https://a.kr/"}}).body, "");
  EXPECT_EQ(urls(), (std::vector<std::string>{"https://a.kr/", "https://b.kr/", "https://a.kr/", ""}))
      << "the name exactly as stored";
  EXPECT_EQ(savedCatalogue(), encodeCatalogue(ctx.catalogue));
  ASSERT_FALSE(ctx.activity.newestFirst().empty());
  EXPECT_EQ(ctx.activity.newestFirst().front().Cause, "사이트 주소 변경");
  EXPECT_EQ(ctx.activity.newestFirst().front().Sites, std::vector<std::string>{"A"});

  EXPECT_EQ(get("/setSiteUrl", {{"site", "B"}, {"url", ""}}).body, "") << "empty clears it";
  EXPECT_EQ(urls()[1], "");

  const std::string saved = savedCatalogue();
  const struct {
    const char* site;
    const char* url;
    std::string answer;
  } refused[] = {
      {"A", "javascript:alert(1)", reason("주소는 http:// 또는 https://로 시작해야 합니다.")},
      {"A", "https://a.kr/ x", reason("주소에 빈칸이나 제어 문자, 보이지 않는 문자를 넣을 수 없습니다.")},
      {"C", "https://c.kr/", reason("사이트 목록에 없는 사이트입니다.")},
      {"", "https://c.kr/", reason("사이트 목록에 없는 사이트입니다.")},
  };
  for (const auto& c : refused) {
    EXPECT_EQ(get("/setSiteUrl", {{"site", c.site}, {"url", c.url}}).body, c.answer) << c.site << " " << c.url;
  }
  EXPECT_EQ(savedCatalogue(), saved);

  fs.failWrites.insert("/zobrin.json");
  EXPECT_EQ(get("/setSiteUrl", {{"site", "B"}, {"url", "http://b.kr"}}).body,
            R"({"Added":true,"Saved":false,"Error":"cannot write /zobrin.json"})");
  EXPECT_EQ(urls()[1], "http://b.kr") << "kept in memory";
}

// A catalogue of an older version has no addresses: its default-named
// entries are offered the default's, by position in the counts, and the
// file stays as it is until the page stores one.
TEST_F(SiteAddressTest, TheListOffersTheDefaultAddressToDefaultNamedEntriesWithoutOne) {
  setCatalogue(R"({"Targets":[{"SiteName":"IBK기업은행"},{"SiteName":"우리은행","SiteUrl":"https://my.example/"},)"
               R"({"SiteName":"내 은행"},{"SiteName":" 정부24 "}]})");
  fs.files["/zobrin.json"] = "the file as it was";
  const std::string body = get("/getTargetList").body;
  const DecodedCatalogue none;
  EXPECT_NE(body.find(R"("Count":[{"SiteName":"","Process":0,"Service":0,"NsService":0,"Protected":[],)"
                      R"("DefaultUrl":"https://www.ibk.co.kr/"},)"
                      R"({"SiteName":"","Process":0,"Service":0,"NsService":0,"Protected":[],"DefaultUrl":""},)"
                      R"({"SiteName":"","Process":0,"Service":0,"NsService":0,"Protected":[],"DefaultUrl":""},)"
                      R"({"SiteName":"","Process":0,"Service":0,"NsService":0,"Protected":[],)"
                      R"("DefaultUrl":"https://www.gov.kr/"}]})"),
            std::string::npos)
      << body;
  EXPECT_EQ(fs.files["/zobrin.json"], "the file as it was");
  EXPECT_EQ(urls(), (std::vector<std::string>{"", "https://my.example/", "", ""}));
}

TEST_F(SiteAddressTest, SetFavoriteMarksAndUnmarksCataloguedSitesUpToTwenty) {
  std::string catalogue = R"({"Targets":[)";
  for (int i = 0; i < 22; ++i) catalogue += (i ? "," : "") + std::string(R"({"SiteName":"s)") + std::to_string(i) + "\"}";
  setCatalogue(catalogue + "]}");
  const auto favorites = [&] { return ctx.settingsCopy().FavoriteSites; };

  EXPECT_EQ(get("/setFavorite", {{"site", "s3"}, {"on", "1"}}).body, "");
  EXPECT_EQ(get("/setFavorite", {{"site", "s1"}, {"on", "1"}}).body, "");
  EXPECT_EQ(get("/setFavorite", {{"site", "s3"}, {"on", "1"}}).body, "") << "marked once";
  EXPECT_EQ(favorites(), (std::vector<std::string>{"s3", "s1"}));
  EXPECT_EQ(fs.files["/config.json"], encodeConfig(ctx.settingsCopy()));
  EXPECT_NE(fs.files["/config.json"].find(R"("ReleaseAfterMinutes":10,"FavoriteSites":["s3","s1"]})"),
            std::string::npos);

  EXPECT_EQ(get("/setFavorite", {{"site", "s3"}, {"on", "0"}}).body, "");
  EXPECT_EQ(get("/setFavorite", {{"site", "s9"}, {"on", "0"}}).body, "") << "not marked: nothing to do";
  EXPECT_EQ(favorites(), std::vector<std::string>{"s1"});

  EXPECT_EQ(get("/setFavorite", {{"site", "없는"}, {"on", "1"}}).body, reason("사이트 목록에 없는 사이트입니다."));
  EXPECT_EQ(get("/setFavorite", {{"site", "s1"}, {"on", "yes"}}).body,
            reason("즐겨찾기를 켤지 끌지 알 수 없습니다."));
  EXPECT_EQ(get("/setFavorite", {{"site", "s1"}}).body, reason("즐겨찾기를 켤지 끌지 알 수 없습니다."));

  for (int i = 2; i < 21; ++i) EXPECT_EQ(get("/setFavorite", {{"site", "s" + std::to_string(i)}, {"on", "1"}}).body, "");
  ASSERT_EQ(favorites().size(), 20u);
  const std::string saved = fs.files["/config.json"];
  EXPECT_EQ(get("/setFavorite", {{"site", "s21"}, {"on", "1"}}).body, reason("즐겨찾기는 20개까지입니다."));
  EXPECT_EQ(favorites().size(), 20u);
  EXPECT_EQ(fs.files["/config.json"], saved);

  // A name the catalogue no longer has can still be taken off.
  ctx.settings.FavoriteSites.back() = "지운 사이트";
  EXPECT_EQ(get("/setFavorite", {{"site", "지운 사이트"}, {"on", "0"}}).body, "");
  EXPECT_EQ(favorites().size(), 19u);

  fs.failWrites.insert("/config.json");
  EXPECT_EQ(get("/setFavorite", {{"site", "s21"}, {"on", "1"}}).body,
            R"({"Added":true,"Saved":false,"Error":"cannot write /config.json"})");
  EXPECT_EQ(favorites().back(), "s21") << "kept in memory";
}

// The page's settings form knows nothing of the favourites: its text keeps
// them, a text that names them sets them, and neither is a settings change
// in the activity.
TEST_F(SiteAddressTest, SaveConfigKeepsTheFavoritesUnlessItsTextNamesThem) {
  setCatalogue(R"({"Targets":[{"SiteName":"A"},{"SiteName":"B"}]})");
  get("/setFavorite", {{"site", "B"}, {"on", "1"}});
  get("/setFavorite", {{"site", "A"}, {"on", "1"}});
  const std::size_t events = ctx.activity.newestFirst().size();

  get("/saveConfig", {{"cfgjson", R"({"DetectWeb":true,"UseWinNoti":true})"}});
  EXPECT_TRUE(ctx.settingsCopy().DetectWeb);
  EXPECT_EQ(ctx.settingsCopy().FavoriteSites, (std::vector<std::string>{"B", "A"}));
  EXPECT_NE(fs.files["/config.json"].find(R"("FavoriteSites":["B","A"]})"), std::string::npos);
  get("/saveConfig", {{"cfgjson", "null"}});
  EXPECT_EQ(ctx.settingsCopy().FavoriteSites, (std::vector<std::string>{"B", "A"}));

  get("/saveConfig", {{"cfgjson", R"({"UseWinNoti":true,"favoritesites":["A"]})"}});
  EXPECT_EQ(ctx.settingsCopy().FavoriteSites, std::vector<std::string>{"A"});
  get("/saveConfig", {{"cfgjson", R"({"DetectWeb":true,"FavoriteSites":"B"})"}});
  EXPECT_EQ(ctx.settingsCopy().FavoriteSites, std::vector<std::string>{"A"}) << "a value of the wrong type";
  EXPECT_FALSE(ctx.settingsCopy().DetectWeb) << "refuses the whole text";
  get("/saveConfig", {{"cfgjson", R"({"UseWinNoti":true,"FavoriteSites":[]})"}});
  EXPECT_TRUE(ctx.settingsCopy().FavoriteSites.empty());

  const std::vector<ActivityEvent> all = ctx.activity.newestFirst();
  ASSERT_GT(all.size(), events);
  for (std::size_t i = 0; i < all.size() - events; ++i) {
    EXPECT_EQ(activityText(all[i]).find("FavoriteSites"), std::string::npos) << activityText(all[i]);
  }
}

}  // namespace

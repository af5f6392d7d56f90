// A site's address: what may be stored, how the catalogue reads and writes
// it, what an import takes, and the default address offered by name.
#include "data/site_url.h"

#include <gtest/gtest.h>

#include "console/sharing_api.h"
#include "data/catalogue.h"

namespace {

const std::string kScheme = "주소는 http:// 또는 https://로 시작해야 합니다.";
const std::string kBlank = "주소에 빈칸이나 제어 문자, 보이지 않는 문자를 넣을 수 없습니다.";
const std::string kNoHost = "주소에 사이트 이름(호스트)이 없습니다.";
const std::string kHostCharacter = "주소의 사이트 이름(호스트)에 쓸 수 없는 글자가 있습니다.";
const std::string kUserInfo = "주소의 사이트 이름 앞에 사용자 이름이나 비밀번호(@)를 넣을 수 없습니다.";
const std::string kPort = "주소의 포트 번호가 올바르지 않습니다.";
const std::string kIpv6 = "주소의 사이트 이름(IPv6 주소)이 올바르지 않습니다.";
const std::string kTooLong = "주소가 너무 깁니다. 2048바이트까지 넣을 수 있습니다.";

TEST(SiteUrlRule, TakesWebAddressesOnlyAndSaysWhyNot) {
  const std::string longest = "https://a.kr/" + std::string(kLongestSiteUrl - 13, 'x');
  const struct {
    std::string url;
    std::string problem;  // empty: taken
  } cases[] = {
      {"", ""},
      {"https://www.gov.kr/", ""},
      {"http://www.iros.go.kr", ""},
      {"HTTPS://WWW.KBSTAR.COM/", ""},
      {"https://bank.jejubank.co.kr:6443/", ""},
      {"https://www.example.kr/path?q=1&r=%20#top", ""},
      {"https://한글.kr/", ""},
      {"http://127.0.0.1:8080/", ""},
      {"http://[::1]:8080/x", ""},
      {longest, ""},
      {longest + "x", kTooLong},
      {"javascript:alert(1)", kScheme},
      {"file:///C:/Windows/System32/calc.exe", kScheme},
      {"ftp://example.kr/", kScheme},
      {"www.gov.kr", kScheme},
      {"https:www.gov.kr", kScheme},
      {"https:/www.gov.kr", kScheme},
      {" https://www.gov.kr/", kBlank},
      {"https://www.gov.kr/ a", kBlank},
      {"https://www.gov.kr/\ta", kBlank},
      {"https://www.gov.kr/\r\nx", kBlank},
      {"https://www.gov.kr/\x7f", kBlank},
      {"https://www.gov.kr/\xC2\x85", kBlank},        // NEL, a C1 control
      {"https://www.gov.kr/\xC2\xA0", kBlank},        // the no-break space
      {"https://www.gov.kr/\xE3\x80\x80", kBlank},    // the ideographic space
      {"https://www.gov.kr/\xE2\x80\xAE", kBlank},    // right-to-left override
      {"https://www.gov\xE2\x80\x8B.kr/", kBlank},    // zero-width space
      {"https://www.gov.kr/\xFF", "주소에 읽을 수 없는 글자가 있습니다."},
      {"https://", kNoHost},
      {"https:///path", kNoHost},
      {"https://:443/", kNoHost},
      {"https://?q", kNoHost},
      {"https://../", kNoHost},
      {"https://www.kbstar.com@evil.example/", kUserInfo},
      {"https://user:pass@www.gov.kr/", kUserInfo},
      {"https://www.gov.kr/a@b", ""},  // an @ in the path names no user
      {"https://evil.example\\@www.gov.kr/", kUserInfo},
      {"https://www.gov.kr\\x/", kHostCharacter},  // a browser would read another path
      {"https://www.gov.kr%2f@x/", kUserInfo},
      {"https://www.gov.kr%2f.x/", kHostCharacter},
      {"https://<b>/", kHostCharacter},
      {"https://www.gov.kr:/", kPort},
      {"https://www.gov.kr:0/", kPort},
      {"https://www.gov.kr:65536/", kPort},
      {"https://www.gov.kr:44a/", kPort},
      {"https://[::1/", kIpv6},
      {"https://[]/", kIpv6},
      {"https://[::g]/", kIpv6},
      {"https://[::1]x/", kIpv6},
  };
  for (const auto& c : cases) {
    const std::optional<std::string> problem = siteUrlProblem(c.url);
    EXPECT_EQ(problem.value_or(""), c.problem) << c.url;
  }
}

// Each way an entry can hold its address, read leniently from a file and
// written back: the field stands after the name, present in every entry.
TEST(SiteUrlField, IsReadLenientlyAndWrittenAfterTheName) {
  const std::string veryLong = "https://a.kr/" + std::string(5000, 'x');
  const struct {
    const char* what;
    std::string entry;  // inside {"SiteName":"a", ... }
    std::string url;    // as read
    bool clean;         // nothing failed in the reading
  } cases[] = {
      {"missing", "", "", true},
      {"empty", R"(,"SiteUrl":"")", "", true},
      {"an https address", R"(,"SiteUrl":"https://www.gov.kr/")", "https://www.gov.kr/", true},
      {"the key in another letter case", R"(,"siteurl":"https://x.kr/")", "https://x.kr/", true},
      {"null", R"(,"SiteUrl":null)", "", true},
      {"a number", R"(,"SiteUrl":7)", "", false},
      {"a list", R"(,"SiteUrl":["https://x.kr/"])", "", false},
      {"an object", R"(,"SiteUrl":{"u":"https://x.kr/"})", "", false},
      // A file keeps what it holds: the rule is for what is added.
      {"javascript", R"~(,"SiteUrl":"javascript:alert(1)")~", "javascript:alert(1)", true},
      {"very long", R"(,"SiteUrl":")" + veryLong + "\"", veryLong, true},
  };
  for (const auto& c : cases) {
    const DecodedCatalogue decoded = decodeCatalogue(R"({"Targets":[{"SiteName":"a")" + c.entry + "}]}");
    ASSERT_EQ(catalogueEntries(decoded.catalogue).size(), 1u) << c.what;
    const oneTarget& entry = catalogueEntries(decoded.catalogue)[0];
    EXPECT_EQ(entry.SiteUrl, c.url) << c.what;
    EXPECT_EQ(decoded.report.clean(), c.clean) << c.what;
    std::string written;
    json::writeString(written, c.url);
    EXPECT_EQ(encodeEntry(entry), R"({"SiteName":"a","SiteUrl":)" + written +
                                      R"(,"Process":null,"Service":null,"NsService":null})")
        << c.what;
  }
  // An address is text like a name: written escaped for a page.
  oneTarget entry;
  entry.SiteUrl = "https://x.kr/?a=<b>&c";
  EXPECT_EQ(encodeEntry(entry), R"({"SiteName":"","SiteUrl":"https://x.kr/?a=\u003cb\u003e\u0026c",)"
                                R"("Process":null,"Service":null,"NsService":null})");
}

// A shared file's address is judged by the rule: an entry that breaks it is
// refused with the rule's reason, one of the wrong type is not read at all.
TEST(SiteUrlImport, RefusesAnEntryWhoseAddressBreaksTheRuleWithItsReason) {
  const std::string veryLong = "https://a.kr/" + std::string(kLongestSiteUrl, 'x');
  const std::string text = R"({"Targets":[{"SiteName":"좋은","SiteUrl":"https://www.gov.kr/"},)"
                           R"({"SiteName":"빈","SiteUrl":""},)"
                           R"~({"SiteName":"스크립트","SiteUrl":"javascript:alert(1)"},)~"
                           R"({"SiteName":"긴","SiteUrl":")" + veryLong + R"("},)"
                           R"({"SiteName":"숫자","SiteUrl":1}]})";
  targetData catalogue;
  const ImportOffer offer = readImport(text, kImportRead);
  const ImportPlan plan = planImport(catalogue, offer);
  EXPECT_EQ(plan.counts.Added, 2);
  EXPECT_EQ(plan.counts.Refused, 2);
  EXPECT_EQ(plan.counts.Rejected, 1) << "an address that is no text";
  ASSERT_EQ(plan.refused.size(), 2u);
  EXPECT_EQ(offer.entries[plan.refused[0].index].SiteName, "스크립트");
  EXPECT_EQ(plan.refused[0].reason, kScheme);
  EXPECT_EQ(offer.entries[plan.refused[1].index].SiteName, "긴");
  EXPECT_EQ(plan.refused[1].reason, kTooLong);

  importEntries(catalogue, text);
  ASSERT_EQ(catalogueEntries(catalogue).size(), 2u);
  EXPECT_EQ(catalogueEntries(catalogue)[0].SiteUrl, "https://www.gov.kr/");
  EXPECT_EQ(catalogueEntries(catalogue)[1].SiteUrl, "");
}

TEST(DefaultSiteUrl, IsOfferedByNameToAnEntryWithoutAnAddressOnly) {
  const targetData defaults = decodeCatalogue(R"({"Targets":[{"SiteName":" IBK기업은행","SiteUrl":"https://www.ibk.co.kr/"},)"
                                              R"({"SiteName":"우리은행","SiteUrl":"https://www.wooribank.com/"},)"
                                              R"({"SiteName":"주소 없음"}]})")
                                  .catalogue;
  const std::vector<DefaultSiteUrl> urls = defaultSiteUrls(catalogueEntries(defaults));
  ASSERT_EQ(urls.size(), 2u);
  EXPECT_EQ(urls[0].name, "IBK기업은행");

  const struct {
    const char* name;
    const char* url;
    const char* offered;
  } cases[] = {
      {"우리은행", "", "https://www.wooribank.com/"},
      {"IBK기업은행", "", "https://www.ibk.co.kr/"},
      {" IBK기업은행", "", "https://www.ibk.co.kr/"},
      {"\xE3\x80\x80우리은행\t", "", "https://www.wooribank.com/"},
      {"우리은행", "https://my.example/", ""},
      {"우리", "", ""},
      {"우리은행 카드", "", ""},
      {"주소 없음", "", ""},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    oneTarget entry;
    entry.SiteName = c.name;
    entry.SiteUrl = c.url;
    EXPECT_EQ(offeredSiteUrl(entry, urls), c.offered) << "[" << c.name << "]";
  }
}

}  // namespace

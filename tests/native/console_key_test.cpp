// The console's key: where a request may carry it and how it is compared;
// the opening codes, and the opening page that trades one for the key.
#include "console/console_key.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>

#include "base/random_key.h"
#include "console/guard.h"
#include "console/open_route.h"
#include "context/opening_codes.h"
#include "tests/native/console_fixture.h"

namespace {

const std::string kKey = kTestKey;
// The key with its first character set to "f", at the key's full length, so a comparison has to
// look past the length to refuse it.
const std::string kOther = std::string(kTestKey).replace(0, 1, "f");

TEST(ConsoleKey, IsFoundInTheHeaderOfItsNameAndNowhereElse) {
  // Each case gives the request's header fields and whether carriesKey must find the key among
  // them; the cases run one after another, each in a fresh request.
  const struct {
    const char* what;
    FormFields headers;
    bool carried;
  } cases[] = {
      {"the header", {{"x-zobrin-key", kKey}}, true},
      {"the header, blanks around", {{"x-zobrin-key", " " + kKey + "\t"}}, true},
      {"a wrong header beside the right one", {{"x-zobrin-key", kOther}, {"x-zobrin-key", kKey}}, true},
      {"nothing", {}, false},
      {"a wrong header", {{"x-zobrin-key", kOther}}, false},
      {"an empty header", {{"x-zobrin-key", ""}}, false},
      {"a shorter key", {{"x-zobrin-key", kKey.substr(0, 63)}}, false},
      {"a longer key", {{"x-zobrin-key", kKey + "0"}}, false},
      {"the key in capitals",
       {{"x-zobrin-key", "0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF"}},
       false},
      // A cookie reaches every port of the host, so it carries nothing.
      {"the key as the old cookie", {{"cookie", "zobrin_key=" + kKey}}, false},
      {"the key as a cookie's name", {{"cookie", kKey}}, false},
      {"the key in another field", {{"authorization", kKey}, {"x-requested-with", kKey}}, false},
  };
  for (const auto& c : cases) {
    HttpRequest request;
    request.headers = c.headers;
    // A value counts only after its surrounding blanks are trimmed, and only when it matches the
    // whole key in the same case.
    EXPECT_EQ(carriesKey(request, kKey), c.carried) << c.what;
    // Every case is also checked against an empty key, including the "an empty header" case, so an
    // empty header value can never equal an unset key.
    EXPECT_FALSE(carriesKey(request, "")) << c.what << ": an empty key matches nothing";
  }
}

// A string of NUL bytes at the key's length must not match, so the comparison cannot stop at the
// first zero byte. Two empty texts are refused too.
TEST(ConsoleKey, ComparesWholeTexts) {
  EXPECT_TRUE(sameSecret(kKey, kKey));
  EXPECT_FALSE(sameSecret(kKey, kOther));
  EXPECT_FALSE(sameSecret(kKey, kKey.substr(0, 32)));
  EXPECT_FALSE(sameSecret("", ""));
  EXPECT_FALSE(sameSecret(kKey, std::string(kKey.size(), '\0')));
}

// Twenty keys drawn one after another must all be distinct, so the set's size proves there are no
// repeats. Each key is 64 characters of lowercase hex.
TEST(ConsoleKey, IsNewAtEveryMakingAndHexOfTheSystemsRandomBytes) {
  std::set<std::string> keys;
  for (int i = 0; i < 20; ++i) {
    const std::optional<std::string> key = randomHexKey(kConsoleKeyBytes);
    ASSERT_TRUE(key);
    EXPECT_EQ(key->size(), 64u);
    EXPECT_EQ(key->find_first_not_of("0123456789abcdef"), std::string::npos) << *key;
    keys.insert(*key);
  }
  EXPECT_EQ(keys.size(), 20u);
}

// Codes over a clock that moves only when the test moves it.
class CodesTest : public ::testing::Test {
 protected:
  // The clock starts at the epoch and changes only when a test assigns to t.
  OpeningCodes::Clock::time_point t{};
  // Declared after t, so t is initialised before the lambda that reads it can be called.
  OpeningCodes codes{[this] { return t; }};
  std::string issue() {
    const std::optional<std::string> code = codes.issue();
    EXPECT_TRUE(code);
    // On failure the helper returns an empty code, which never opens, so later checks fail instead
    // of crashing.
    return code.value_or("");
  }
};

TEST_F(CodesTest, ACodeOpensOnceWithinAMinuteAndSeveralMayBeOpen) {
  using std::chrono::seconds;
  const std::string first = issue();
  const std::string second = issue();
  EXPECT_NE(first, second);
  EXPECT_EQ(first.size(), 2 * OpeningCodes::kBytes);
  // The code has to carry at least 128 random bits.
  EXPECT_GE(OpeningCodes::kBytes * 8, 128u);
  EXPECT_EQ(first.find_first_not_of("0123456789abcdef"), std::string::npos) << first;

  // The steps share one OpeningCodes object in order, so "again" steps see that the earlier redeem
  // used the code up.
  const struct {
    const char* what;
    std::string code;
    seconds later;  // from the issue
    bool opens;
  } steps[] = {
      {"never made", std::string(first).replace(0, 1, first[0] == 'a' ? "b" : "a"), seconds(0), false},
      {"a prefix", first.substr(0, 32), seconds(0), false},
      {"empty", "", seconds(0), false},
      {"the second of two open codes", second, seconds(10), true},
      {"the second again", second, seconds(10), false},
      {"the first, a little before its minute ends", first, seconds(59), true},
      {"the first again", first, seconds(59), false},
  };
  for (const auto& s : steps) {
    // The time is set from the epoch, not added to, so each step's offset counts from when the
    // codes were issued.
    t = OpeningCodes::Clock::time_point{} + s.later;
    EXPECT_EQ(codes.redeem(s.code), s.opens) << s.what;
  }
}

TEST_F(CodesTest, ACodeExpiresAtItsMinuteAndTheOldestGoesBeyondTheCap) {
  const std::string code = issue();
  // Exactly one lifetime after issue the code is already expired, so the boundary itself is
  // closed.
  t += OpeningCodes::kLife;
  EXPECT_FALSE(codes.redeem(code)) << "a minute on";
  // More codes than may be open at once: the oldest goes, the newest stay.
  std::vector<std::string> made;
  // One code more than the cap evicts only the oldest; made[1] and the newest still open.
  for (std::size_t i = 0; i < OpeningCodes::kMaxOpen + 1; ++i) made.push_back(issue());
  EXPECT_FALSE(codes.redeem(made.front()));
  EXPECT_TRUE(codes.redeem(made[1]));
  EXPECT_TRUE(codes.redeem(made.back()));
}

TEST(OpeningCodesAlone, AFailedRandomSourceMakesNoCode) {
  // A random source that yields nothing makes issue fail, and redeeming the empty string still
  // opens nothing.
  OpeningCodes codes({}, [] { return std::optional<std::string>(); });
  EXPECT_FALSE(codes.issue());
  EXPECT_FALSE(codes.redeem(""));
}

class OpeningTest : public ::testing::Test, protected ConsoleFixture {
 protected:
  // A request as the browser sends it when the shell opens an address: no
  // script header, no key.
  Call opening(const std::string& query) {
    Call call{"/open"};
    // A browser sends "sec-fetch-site: none" when an address is opened from outside any page.
    call.headers = {{"host", "127.0.0.1:30111"}, {"sec-fetch-site", "none"}};
    call.params = decodeFormFields(query);
    return call;
  }
  // "none" cannot be a hex code, so a failed issue yields a code that opens nothing.
  std::string code() { return ctx.openingCodes.issue().value_or("none"); }
};

TEST_F(OpeningTest, AnOpenCodeGetsAPageThatLeavesTheKeyInTheTabsStorageOnce) {
  const std::string opened = code();
  const HttpReply reply = send(opening("code=" + opened));
  EXPECT_EQ(reply.status, 200);
  ASSERT_TRUE(reply.header("cache-control"));
  EXPECT_EQ(*reply.header("cache-control"), "no-store");
  ASSERT_TRUE(reply.header("content-type"));
  EXPECT_EQ(*reply.header("content-type"), "text/html; charset=utf-8");
  EXPECT_FALSE(reply.header("set-cookie"));
  // The key is handed over through session storage by a script, not by a cookie or a redirect.
  EXPECT_FALSE(reply.header("location")) << "no redirect, which a browser keeps in its history";
  EXPECT_NE(reply.body.find("window.sessionStorage.setItem('zobrin_key', '" + kKey + "')"), std::string::npos)
      << reply.body;
  EXPECT_NE(reply.body.find("window.location.replace('/')"), std::string::npos) << reply.body;
  EXPECT_NE(reply.body.find("<meta name=\"referrer\" content=\"no-referrer\">"), std::string::npos);

  // Used once; the page's next requests carry the key in their header.
  const HttpReply again = send(opening("code=" + opened));
  // The redeemed code was removed, so a second opening is refused and the key is not repeated.
  EXPECT_EQ(again.status, 403);
  EXPECT_EQ(again.body.find(kKey), std::string::npos);
  EXPECT_NE(again.body.find(std::string(kReopenLine)), std::string::npos) << again.body;
  EXPECT_EQ(get("/getVersion").body, "1.01");
}

TEST_F(OpeningTest, EveryOtherOpeningGetsTheReopenLineAndNoKey) {
  const std::string open = code();
  // The same length as the open code but never issued, because its first character is changed to a
  // different letter.
  const std::string other = std::string(open).replace(0, 1, open[0] == 'a' ? "b" : "a");
  const std::string queries[] = {"",
                                 "code=",
                                 "code=" + other,
                                 "code=" + open.substr(1),
                                 "Code=" + open,
                                 "c=" + open,
                                 "code=" + open + "%00",
                                 "key=" + kKey,
                                 "code=" + kKey,
                                 // Two codes, one of them good: neither is taken.
                                 "code=" + other + "&code=" + open};
  for (const std::string& query : queries) {
    const HttpReply reply = send(opening(query));
    EXPECT_EQ(reply.status, 403) << query;
    EXPECT_EQ(reply.body.find(kKey), std::string::npos) << query;
    EXPECT_NE(reply.body.find(std::string(kReopenLine)), std::string::npos) << query;
    EXPECT_FALSE(reply.header("set-cookie")) << query;
  }
  // The key in a header does not stand for a code.
  Call withHeader = opening("");
  withHeader.headers["x-zobrin-key"] = kKey;
  EXPECT_EQ(send(withHeader).body.find(kKey), std::string::npos);
  // Another site's page cannot send the browser there with a code either:
  // the guard refuses it before the code is looked at, and it stays open.
  Call foreign = opening("code=" + open);
  foreign.headers["sec-fetch-site"] = "cross-site";
  EXPECT_EQ(send(foreign).body, "Bad Request");
  EXPECT_EQ(send(opening("code=" + open)).status, 200);
  // Without a key (the random source failed) a code opens nothing.
  const std::string late = code();
  // With the key cleared, even a freshly issued code gets 403 rather than a page holding an empty
  // key.
  ctx.consoleKey.clear();
  EXPECT_EQ(send(opening("code=" + late)).status, 403);
}

TEST_F(OpeningTest, TheKeyInTheAddressOrAFormOpensNoOtherRoute) {
  Call inQuery{"/getVersion", {{"key", kKey}, {"x-zobrin-key", kKey}, {"zobrin_key", kKey}}};
  // The header is removed so that only the query parameters bear the key; a parameter named like
  // the header must not count.
  inQuery.headers.erase("x-zobrin-key");
  EXPECT_EQ(send(inQuery).status, 403);

  Call inBody{"/getVersion"};
  inBody.method = "POST";
  inBody.headers.erase("x-zobrin-key");
  inBody.headers["content-type"] = "application/x-www-form-urlencoded";
  HttpRequest request = requestFor(inBody);
  request.body = "key=" + kKey + "&x-zobrin-key=" + kKey + "&zobrin_key=" + kKey;
  // The form body is parsed into parameters before handling, so the key in the body is seen and
  // still refused.
  readParameters(request);
  EXPECT_EQ(handleRequest(request, ctx).status, 403);
}

}  // namespace

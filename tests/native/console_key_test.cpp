// The console's key: where a request may carry it, how it is compared, and
// the opening address that hands it to the browser.
#include "console/console_key.h"

#include <gtest/gtest.h>

#include <set>

#include "base/random_key.h"
#include "console/guard.h"
#include "tests/native/console_fixture.h"

namespace {

const std::string kKey = kTestKey;
const std::string kOther = std::string(kTestKey).replace(0, 1, "f");

TEST(ConsoleKey, IsFoundInTheHeaderOrTheCookieOfItsNameAndNowhereElse) {
  const struct {
    const char* what;
    FormFields headers;
    bool carried;
  } cases[] = {
      {"the header", {{"x-zobrin-key", kKey}}, true},
      {"the header, blanks around", {{"x-zobrin-key", " " + kKey + "\t"}}, true},
      {"the cookie", {{"cookie", "zobrin_key=" + kKey}}, true},
      {"the cookie among others", {{"cookie", "a=1; zobrin_key=" + kKey + "; b=2"}}, true},
      {"the cookie quoted", {{"cookie", "zobrin_key=\"" + kKey + "\""}}, true},
      {"the cookie in the second Cookie field", {{"cookie", "a=1"}, {"cookie", "zobrin_key=" + kKey}}, true},
      {"an old cookie beside the right one", {{"cookie", "zobrin_key=" + kOther + "; zobrin_key=" + kKey}}, true},
      {"a wrong header beside the right cookie", {{"x-zobrin-key", kOther}, {"cookie", "zobrin_key=" + kKey}}, true},
      {"nothing", {}, false},
      {"a wrong header", {{"x-zobrin-key", kOther}}, false},
      {"an empty header", {{"x-zobrin-key", ""}}, false},
      {"a shorter key", {{"x-zobrin-key", kKey.substr(0, 63)}}, false},
      {"a longer key", {{"x-zobrin-key", kKey + "0"}}, false},
      {"the key in capitals",
       {{"x-zobrin-key", "0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF"}},
       false},
      {"the cookie of the right name with another value", {{"cookie", "zobrin_key=" + kOther}}, false},
      {"the cookie, empty", {{"cookie", "zobrin_key="}}, false},
      {"the key under another cookie name", {{"cookie", "zobrin_keys=" + kKey + "; key=" + kKey}}, false},
      {"the cookie name in capitals", {{"cookie", "ZOBRIN_KEY=" + kKey}}, false},
      {"the key as a cookie's name", {{"cookie", kKey}}, false},
      {"the key in another field", {{"authorization", kKey}, {"x-requested-with", kKey}}, false},
  };
  for (const auto& c : cases) {
    HttpRequest request;
    request.headers = c.headers;
    EXPECT_EQ(carriesKey(request, kKey), c.carried) << c.what;
    EXPECT_FALSE(carriesKey(request, "")) << c.what << ": an empty key matches nothing";
  }
}

TEST(ConsoleKey, ComparesWholeTexts) {
  EXPECT_TRUE(sameKey(kKey, kKey));
  EXPECT_FALSE(sameKey(kKey, kOther));
  EXPECT_FALSE(sameKey(kKey, kKey.substr(0, 32)));
  EXPECT_FALSE(sameKey("", ""));
  EXPECT_FALSE(sameKey(kKey, std::string(kKey.size(), '\0')));
}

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

class OpeningTest : public ::testing::Test, protected ConsoleFixture {
 protected:
  // A request as the browser sends it when the shell opens an address: no
  // script header, no key but what the address holds.
  Call opening(const std::string& query) {
    Call call{"/open"};
    call.headers = {{"host", "127.0.0.1:30111"}, {"sec-fetch-site", "none"}};
    call.params = decodeFormFields(query);
    return call;
  }
};

TEST_F(OpeningTest, TheRightKeyBecomesACookieAndLeadsToThePage) {
  const HttpReply reply = send(opening("key=" + kKey));
  EXPECT_EQ(reply.status, 303);
  ASSERT_TRUE(reply.header("location"));
  EXPECT_EQ(*reply.header("location"), "/");
  ASSERT_TRUE(reply.header("set-cookie"));
  EXPECT_EQ(*reply.header("set-cookie"), "zobrin_key=" + kKey + "; HttpOnly; SameSite=Strict; Path=/");
  ASSERT_TRUE(reply.header("cache-control"));
  EXPECT_EQ(*reply.header("cache-control"), "no-store");
  EXPECT_TRUE(reply.body.empty());

  // The browser's next request, with the cookie alone, is the page's.
  Call next{"/getVersion"};
  next.headers.erase("x-zobrin-key");
  next.headers["cookie"] = "zobrin_key=" + kKey;
  EXPECT_EQ(send(next).body, "1.01");
}

TEST_F(OpeningTest, AnyOtherKeySetsNothing) {
  const std::string cases[] = {
      "", "key=", "key=" + kOther, "key=" + kKey.substr(1), "Key=" + kKey, "k=" + kKey, "key=" + kKey + "%00"};
  for (const std::string& query : cases) {
    const HttpReply reply = send(opening(query));
    EXPECT_EQ(reply.status, 403) << query;
    EXPECT_EQ(reply.body, "Bad Request") << query;
    EXPECT_FALSE(reply.header("set-cookie")) << query;
  }
  // The key in a header or a cookie does not stand for the one in the
  // address: the address is what the program opened.
  Call withHeader = opening("");
  withHeader.headers["x-zobrin-key"] = kKey;
  withHeader.headers["cookie"] = "zobrin_key=" + kKey;
  EXPECT_EQ(send(withHeader).status, 403);
  // Another site's page that learnt nothing cannot send the browser there
  // with the key either; nor can a page of another site that has it.
  Call foreign = opening("key=" + kKey);
  foreign.headers["sec-fetch-site"] = "cross-site";
  EXPECT_EQ(send(foreign).status, 403);
}

TEST_F(OpeningTest, TheKeyInTheAddressOrAFormOpensNoOtherRoute) {
  Call inQuery{"/getVersion", {{"key", kKey}, {"x-zobrin-key", kKey}, {"zobrin_key", kKey}}};
  inQuery.headers.erase("x-zobrin-key");
  EXPECT_EQ(send(inQuery).status, 403);

  Call inBody{"/getVersion"};
  inBody.method = "POST";
  inBody.headers.erase("x-zobrin-key");
  inBody.headers["content-type"] = "application/x-www-form-urlencoded";
  HttpRequest request = requestFor(inBody);
  request.body = "key=" + kKey + "&x-zobrin-key=" + kKey + "&zobrin_key=" + kKey;
  readParameters(request);
  EXPECT_EQ(handleRequest(request, ctx).status, 403);
}

}  // namespace

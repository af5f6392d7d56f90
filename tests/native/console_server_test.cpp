// The console over real sockets: framing, limits, keep-alive and the peer
// check, with the handlers over the fakes.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <boost/asio/error.hpp>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "app/console_server_task.h"
#include "app/port_probe.h"
#include "console/console_server.h"
#include "data/catalogue.h"
#include "embedded/embed_all.h"
#include "tests/native/console_fixture.h"
#include "tests/native/http_client.h"

namespace {

using testhttp::Connection;
using testhttp::pageGet;

// A request head of the given lines, then the body.
std::string rawRequest(const std::string& requestLine, const std::vector<std::string>& fields,
                       const std::string& body = "") {
  std::string bytes = requestLine + "\r\n";
  for (const std::string& field : fields) bytes += field + "\r\n";
  return bytes + "\r\n" + body;
}

class ServerTest : public ::testing::Test, protected ConsoleFixture {
 protected:
  void SetUp() override {
    ctx.startTask = [](std::function<void()> task) { task(); };
    ASSERT_FALSE(server.listen("127.0.0.1", 0));
    port = server.port();
    serving = std::thread([this] { (void)server.serve(); });
  }
  void TearDown() override {
    server.stop();
    if (serving.joinable()) serving.join();
  }

  // A new client after whatever came before is served as usual.
  void expectStillServing() {
    Connection next(port);
    auto served = next.roundTrip(pageGet(port, "/getVersion"));
    ASSERT_TRUE(served);
    EXPECT_EQ(served->body(), "1.01");
  }

  ConsoleServer server{ctx};
  std::thread serving;
  int port = 0;
};

TEST_F(ServerTest, KeepAliveCarriesSeveralRequestsAndRepliesAreFramed) {
  Connection c(port);
  auto version = c.roundTrip(pageGet(port, "/getVersion"));
  ASSERT_TRUE(version);
  EXPECT_EQ(version->result_int(), 200);
  EXPECT_EQ(version->body(), "1.01");
  EXPECT_EQ((*version)[testhttp::http::field::content_type], "text/plain; charset=utf-8");

  auto config = c.roundTrip(pageGet(port, "/getConfig"));
  ASSERT_TRUE(config);
  EXPECT_EQ(config->body().front(), '{');
  EXPECT_EQ((*config)[testhttp::http::field::content_type], "text/plain; charset=utf-8") << "JSON as plain text";

  auto empty = c.roundTrip(pageGet(port, "/delTarget?siteName=none"));
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->result_int(), 200);
  EXPECT_EQ(empty->body(), "");
  EXPECT_EQ((*empty)[testhttp::http::field::content_length], "0");
  EXPECT_EQ(empty->count(testhttp::http::field::content_type), 0u);

  auto page = c.roundTrip(pageGet(port, "/some/where?x=1"));
  ASSERT_TRUE(page);
  EXPECT_EQ((*page)[testhttp::http::field::content_type], "text/html; charset=utf-8");
  EXPECT_EQ((*page)[testhttp::http::field::cache_control], "no-cache");

  // A HEAD gets the head of the same reply, and the connection goes on.
  c.write("HEAD /getVersion HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
          "\r\nX-Requested-With: XMLHttpRequest\r\nX-Zobrin-Key: " + testhttp::kClientKey + "\r\n\r\n");
  testhttp::http::response_parser<testhttp::http::empty_body> head;
  head.skip(true);
  ASSERT_TRUE(c.readHead(head));
  EXPECT_EQ(head.get()[testhttp::http::field::content_length], "4");

  auto last = c.roundTrip("GET /getVersion HTTP/1.1\r\nHost: localhost:" + std::to_string(port) +
                          "\r\nX-Requested-With: XMLHttpRequest\r\nX-Zobrin-Key: " + testhttp::kClientKey +
                          "\r\nConnection: close\r\n\r\n");
  ASSERT_TRUE(last);
  EXPECT_EQ(last->body(), "1.01");
  EXPECT_TRUE(c.closedByServer());
}

TEST_F(ServerTest, AnotherLoopbackPeerAndAnotherHostAreRefused) {
  Connection other(port, "127.0.0.2");
  auto refused = other.roundTrip(pageGet(port, "/newTarget?target=%7B%22SiteName%22%3A%22X%22%7D"));
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->result_int(), 403);
  EXPECT_EQ(refused->body(), "Bad Request");

  Connection c(port);
  auto rebound =
      c.roundTrip("GET /shutdown HTTP/1.1\r\nHost: attacker.example:" + std::to_string(port) +
                  "\r\nX-Requested-With: XMLHttpRequest\r\nX-Zobrin-Key: " + testhttp::kClientKey + "\r\n\r\n");
  ASSERT_TRUE(rebound);
  EXPECT_EQ(rebound->result_int(), 403);
  auto image = c.roundTrip("GET /shutdown HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                           "\r\nSec-Fetch-Site: cross-site\r\n\r\n");
  ASSERT_TRUE(image);
  EXPECT_EQ(image->result_int(), 403);
  EXPECT_TRUE(ctx.catalogue.Targets->empty());
}

TEST_F(ServerTest, EveryKindOfReplyForbidsFramingAndSniffing) {
  const std::string p = std::to_string(port);
  const struct {
    const char* what;
    std::string bytes;
    int status;
  } cases[] = {
      {"the page", "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + p + "\r\n\r\n", 200},
      {"a library", "GET /jquery.js HTTP/1.1\r\nHost: 127.0.0.1:" + p + "\r\n\r\n", 200},
      {"an API reply", pageGet(port, "/getVersion"), 200},
      {"a refusal", "GET /shutdown HTTP/1.1\r\nHost: evil.example:" + p + "\r\n\r\n", 403},
      {"a malformed request", "GET / HTTP/9\r\n\r\n", 400},
  };
  for (const auto& c : cases) {
    Connection conn(port);
    auto reply = conn.roundTrip(c.bytes);
    ASSERT_TRUE(reply) << c.what;
    EXPECT_EQ(reply->result_int(), c.status) << c.what;
    EXPECT_EQ((*reply)["X-Frame-Options"], "DENY") << c.what;
    EXPECT_EQ((*reply)["Content-Security-Policy"], "frame-ancestors 'none'") << c.what;
    EXPECT_EQ((*reply)["X-Content-Type-Options"], "nosniff") << c.what;
    EXPECT_EQ((*reply)["Referrer-Policy"], "no-referrer") << c.what;
  }
}

TEST_F(ServerTest, HeadsUpToOneMebibyteAreReadAndLargerOnesRefused) {
  // A catalogue entry of most of a mebibyte, in the query string.
  const std::string longText = "C:/big.exe " + std::string(900 * 1024, 'x');
  const std::string target = R"({"SiteName":"Big","Process":[{"Name":"big.exe","CommandLine":")" + longText + "\"}]}";
  Connection c(port);
  auto added = c.roundTrip(pageGet(port, "/newTarget?" + encodeQuery({{"target", target}})));
  ASSERT_TRUE(added);
  EXPECT_EQ(added->result_int(), 200);
  ASSERT_EQ(ctx.catalogue.Targets->size(), 1u);
  EXPECT_EQ((*(*ctx.catalogue.Targets)[0].Process)[0].CommandLine, longText);

  // Over the limit in the target, in one field and in many, and a field
  // longer than the parser holds in a head under the limit; "{}" would be
  // taken as an entry were any of them handled. The parser lets a head of
  // many fields run a few hundred bytes past the limit, so that one is well
  // over.
  const std::string pad(kRequestHeadLimit, 'y');
  std::string manyFields;
  for (int i = 0; manyFields.size() <= kRequestHeadLimit + 4096; ++i) {
    manyFields += "X-Pad-" + std::to_string(i) + ": " + std::string(100, 'y') + "\r\n";
  }
  const std::string oversized[] = {
      pageGet(port, "/newTarget?target=" + pad),
      pageGet(port, "/newTarget?target=%7B%7D", "X-Pad: " + pad + "\r\n"),
      pageGet(port, "/newTarget?target=%7B%7D", manyFields),
      pageGet(port, "/newTarget?target=%7B%7D", "Cookie: " + std::string(100 * 1024, 'y') + "\r\n"),
  };
  for (const std::string& bytes : oversized) {
    Connection big(port);
    big.write(bytes);
    auto refused = big.read();
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->result_int(), 431);
    EXPECT_TRUE(big.closedByServer());
  }
  EXPECT_EQ(ctx.catalogue.Targets->size(), 1u);

  expectStillServing();
}

TEST_F(ServerTest, FormBodiesComeFirstAndBrokenRequestsEndTheConnection) {
  Connection c(port);
  const std::string body = "siteName=Body";
  auto posted = c.roundTrip(
      "POST /newTarget?target=%7B%22SiteName%22%3A%22Query%22%7D HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
      "\r\nX-Requested-With: XMLHttpRequest\r\nX-Zobrin-Key: " + testhttp::kClientKey +
      "\r\n"
      "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
      std::to_string(body.size()) + "\r\n\r\n" + body);
  ASSERT_TRUE(posted);
  ASSERT_EQ(ctx.catalogue.Targets->size(), 1u);
  EXPECT_EQ((*ctx.catalogue.Targets)[0].SiteName, "Query") << "the body had no target";

  auto del = c.roundTrip("PUT /delTarget?siteName=Query HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                         "\r\nX-Requested-With: XMLHttpRequest\r\nX-Zobrin-Key: " + testhttp::kClientKey +
                         "\r\n"
                         "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 13\r\n\r\nsiteName=Body");
  ASSERT_TRUE(del);
  EXPECT_EQ(ctx.catalogue.Targets->size(), 1u) << "Body came first and named nothing";

  Connection broken(port);
  auto answer = broken.roundTrip("GET /getVersion HTTP/9\r\n\r\n");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->result_int(), 400);
  EXPECT_TRUE(broken.closedByServer());
}

TEST_F(ServerTest, OnlyThePageGetsInOverTheSocketAndRefusalsChangeNothing) {
  int exits = 0;
  ctx.exitProgram = [&] { ++exits; };
  const std::string p = std::to_string(port);
  const std::string console = "Host: 127.0.0.1:" + p;
  // The page's script header and the key, as two fields.
  const std::string xhr = "X-Requested-With: XMLHttpRequest\r\nX-Zobrin-Key: " + testhttp::kClientKey;
  const std::string add = "GET /newTarget?" + encodeQuery({{"target", R"({"SiteName":"X"})"}}) + " HTTP/1.1";
  const std::string form = encodeQuery({{"target", R"({"SiteName":"X"})"}});
  const std::string formFields =
      "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " + std::to_string(form.size());
  const struct {
    const char* what;
    std::string from;
    std::string bytes;
    bool admitted;  // else 403, and no entry added
  } cases[] = {
      {"the page", "127.0.0.1", rawRequest(add, {console, xhr}), true},
      {"the page by localhost in capitals", "127.0.0.1", rawRequest(add, {"Host: LOCALHOST:" + p, xhr}), true},
      {"another loopback peer", "127.0.0.2", rawRequest(add, {console, xhr}), false},
      {"another port", "127.0.0.1", rawRequest(add, {"Host: 127.0.0.1:" + std::to_string(port + 1), xhr}), false},
      {"another name", "127.0.0.1", rawRequest(add, {"Host: evil.example:" + p, xhr}), false},
      {"no Host", "127.0.0.1", rawRequest(add, {xhr}), false},
      {"HTTP/1.0 without Host", "127.0.0.1", rawRequest(add.substr(0, add.size() - 1) + "0", {xhr}), false},
      {"the port with a suffix", "127.0.0.1", rawRequest(add, {console + ".evil", xhr}), false},
      {"the address with a suffix", "127.0.0.1", rawRequest(add, {"Host: 127.0.0.1.evil.example:" + p, xhr}), false},
      {"the console's Host, then another", "127.0.0.1", rawRequest(add, {console, "Host: evil.example:" + p, xhr}),
       false},
      {"another Host, then the console's", "127.0.0.1", rawRequest(add, {"Host: evil.example:" + p, console, xhr}),
       false},
      {"another site's Origin", "127.0.0.1", rawRequest(add, {console, "Origin: http://evil.example", xhr}), false},
      {"an Origin that begins with the console's", "127.0.0.1",
       rawRequest(add, {console, "Origin: http://127.0.0.1:" + p + ".evil.example", xhr}), false},
      {"the console's Origin, then another", "127.0.0.1",
       rawRequest(add, {console, "Origin: http://127.0.0.1:" + p, "Origin: http://evil.example", xhr}), false},
      {"Sec-Fetch-Site: cross-site", "127.0.0.1", rawRequest(add, {console, "Sec-Fetch-Site: cross-site", xhr}), false},
      {"Sec-Fetch-Site: same-site", "127.0.0.1", rawRequest(add, {console, "Sec-Fetch-Site: Same-Site", xhr}), false},
      {"same-origin, then cross-site", "127.0.0.1",
       rawRequest(add, {console, "Sec-Fetch-Site: same-origin", "Sec-Fetch-Site: cross-site", xhr}), false},
      {"no X-Requested-With", "127.0.0.1", rawRequest(add, {console, "X-Zobrin-Key: " + testhttp::kClientKey}), false},
      {"no key", "127.0.0.1", rawRequest(add, {console, "X-Requested-With: XMLHttpRequest"}), false},
      {"a wrong key", "127.0.0.1",
       rawRequest(add, {console, "X-Requested-With: XMLHttpRequest", "X-Zobrin-Key: " + std::string(64, 'f')}), false},
      // A cookie goes to every port of the host: it carries no key.
      {"the key as a cookie", "127.0.0.1",
       rawRequest(add,
                  {console, "X-Requested-With: XMLHttpRequest", "Cookie: a=b; zobrin_key=" + testhttp::kClientKey}),
       false},
      {"another site's form", "127.0.0.1",
       rawRequest("POST /newTarget HTTP/1.1",
                  {console, "Origin: http://evil.example", "Sec-Fetch-Site: cross-site", formFields}, form),
       false},
      {"a form from a browser that marks nothing", "127.0.0.1",
       rawRequest("POST /newTarget HTTP/1.1", {console, formFields}, form), false},
      {"another site's form to the report route", "127.0.0.1",
       rawRequest("POST /newProcess HTTP/1.1",
                  {console, "Origin: http://evil.example", "Content-Type: application/x-www-form-urlencoded",
                   "Content-Length: 10"},
                  "p=100&wh=7"),
       false},
      {"another site's image of /shutdown", "127.0.0.1",
       rawRequest("GET /shutdown HTTP/1.1", {console, "Sec-Fetch-Site: cross-site"}), false},
  };
  for (const auto& c : cases) {
    Connection client(port, c.from);
    auto reply = client.roundTrip(c.bytes);
    ASSERT_TRUE(reply) << c.what;
    EXPECT_EQ(reply->result_int(), c.admitted ? 200 : 403) << c.what;
    EXPECT_EQ(reply->body(), c.admitted ? "" : "Bad Request") << c.what;
    // Each admitted request adds the one name, which may be there only once.
    std::lock_guard<std::mutex> lock(ctx.catalogueLock);
    EXPECT_EQ(ctx.catalogue.Targets->size(), c.admitted ? 1u : 0u) << c.what;
    ctx.catalogue.Targets->clear();
  }
  EXPECT_TRUE(ctx.watched.browsers.empty());
  EXPECT_EQ(exits, 0);
  EXPECT_TRUE(runner.calls().empty());

  expectStillServing();
}

TEST_F(ServerTest, MalformedAndTruncatedRequestsRunNoHandlerAndEndOnlyTheirConnection) {
  const std::string p = std::to_string(port);
  const std::string add = "/newTarget?target=%7B%7D";  // an entry, were it handled
  const std::string fields =
      "Host: 127.0.0.1:" + p + "\r\nX-Requested-With: XMLHttpRequest\r\nX-Zobrin-Key: " + testhttp::kClientKey + "\r\n";
  const std::string post = "POST " + add + " HTTP/1.1\r\n" + fields;
  const struct {
    const char* what;
    std::string bytes;
    bool thenEnd = false;  // the client writes no more
  } cases[] = {
      {"an unknown version", "GET " + add + " HTTP/9\r\n" + fields + "\r\n"},
      {"no version", "GET " + add + "\r\n" + fields + "\r\n"},
      {"lines ended by a line feed alone", "GET " + add + " HTTP/1.1\nHost: 127.0.0.1:" + p + "\n\n"},
      {"a bad method", "G(T " + add + " HTTP/1.1\r\n" + fields + "\r\n"},
      {"a field without a colon", "GET " + add + " HTTP/1.1\r\n" + fields + "X-Pad yes\r\n\r\n"},
      {"a NUL in the target", "GET " + add + std::string(1, '\0') + "x HTTP/1.1\r\n" + fields + "\r\n"},
      {"a NUL in a value", "GET " + add + " HTTP/1.1\r\n" + fields + "X-Pad: a" + std::string(1, '\0') + "b\r\n\r\n"},
      {"a chunk size that is no number", post + "Transfer-Encoding: chunked\r\n\r\nzz\r\nab\r\n0\r\n\r\n"},
      {"a chunk longer than its size", post + "Transfer-Encoding: chunked\r\n\r\n2\r\nabcdef\r\n0\r\n\r\n"},
      {"a Content-Length that is no number", post + "Content-Length: ten\r\n\r\nabcdefghij"},
      {"two Content-Lengths", post + "Content-Length: 1\r\nContent-Length: 2\r\n\r\nab"},
      {"a Content-Length and chunked", post + "Content-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n"},
      {"a body shorter than its Content-Length", post + "Content-Length: 100\r\n\r\nab", true},
      {"a chunked body cut short", post + "Transfer-Encoding: chunked\r\n\r\n5\r\nab", true},
      {"half a head", "GET " + add + " HTTP/1.1\r\nHost: 127.0", true},
  };
  for (const auto& c : cases) {
    Connection client(port);
    client.write(c.bytes);
    if (c.thenEnd) client.finishWriting();
    auto answer = client.read();
    ASSERT_TRUE(answer) << c.what;
    EXPECT_EQ(answer->result_int(), 400) << c.what;
    EXPECT_TRUE(client.closedByServer()) << c.what;
  }
  // A client that ends before sending anything gets no answer.
  {
    Connection silent(port);
    silent.finishWriting();
    EXPECT_TRUE(silent.closedByServer());
  }
  EXPECT_TRUE(ctx.catalogue.Targets->empty());
  EXPECT_EQ(fs.files.count("/zobrin.json"), 0u);

  expectStillServing();
}

TEST_F(ServerTest, AClientThatStopsHalfWayHoldsUpNoOtherAndNotTheStop) {
  Connection slow(port);
  ASSERT_TRUE(slow.write("GET /getVersion HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port)));
  auto other = std::async(std::launch::async, [this] {
    Connection c(port);
    return c.roundTrip(pageGet(port, "/getVersion"));
  });
  // Bounded: with one connection served at a time the other would wait for good.
  EXPECT_EQ(other.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "waited for the slow client";
  // The rest of the head, which frees a server that did wait.
  ASSERT_TRUE(slow.write("\r\nX-Requested-With: XMLHttpRequest\r\nX-Zobrin-Key: " + testhttp::kClientKey + "\r\n\r\n"));
  const auto second = other.get();
  ASSERT_TRUE(second);
  EXPECT_EQ(second->body(), "1.01");
  const auto first = slow.read();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->body(), "1.01");

  // A stop ends a connection that is in the middle of its head too.
  std::optional<Connection> idle(std::in_place, port);
  ASSERT_TRUE(idle->write("GET /getVersion HTTP/1.1\r\n"));
  auto stopped = std::async(std::launch::async, [this] { server.stop(); });
  EXPECT_EQ(stopped.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "the stop waited for the client";
  idle.reset();  // frees a stop that did wait
  stopped.get();
}

TEST_F(ServerTest, BrokenEscapesNulBytesAndInvalidUtf8InParametersMatchNothing) {
  setCatalogue(R"({"Targets":[{"SiteName":"A","Process":[{"Name":"a.exe","CommandLine":"C:\\a\\a.exe"}]}]})");
  wmi.processes = {Win32_Process{1, "a.exe", "", "", ""}};
  const targetData catalogue = ctx.catalogue;
  const zobrinConfig settings = ctx.settings;
  // Each names A, or nothing, but for the byte that is wrong; "A" means the
  // JSON text ["A"].
  const char* targets[] = {
      "/newTarget?target=%7B%22SiteName%22%3A%22B%zz%22%7D",  // broken: the field is left out
      "/newTarget?target=%7B%22SiteName%22%3A%22B%00%22%7D",  // a bare NUL is no JSON
      "/newTarget?target=%7B%22SiteName%22%3A%22B%0A%22%7D",  // nor a bare line feed
      "/newTarget?target=%7B%22SiteName%22%3A%22B%22%7D%00",
      "/newTarget?target=%7B%22SiteName%22%3A%22B%22%7D%00%7B",
      "/delTarget?siteName=A%zz",
      "/delTarget?siteName=A%00",
      "/delTarget?siteName=A%FF",
      "/delTarget?siteName=%C1%81",  // an overlong "A"
      "/selectStop?siteNames=%5B%22A%zz%22%5D",
      "/selectStop?siteNames=%5B%22A%22%5D%zz",
      "/selectStop?siteNames=%5B%22A%22%5D%00%5B%5D",  // JSON ends at no zero byte
      "/selectStop?siteNames=%5B%22A%00%22%5D",
      "/selectStop?siteNames=%5B%22A%5Cu0000%22%5D",
      "/selectStop?siteNames=%5B%22%C1%81%22%5D",
      "/selectStart?siteNames=%5B%22A%FF%22%5D",
      "/selectStart?siteNames=%5B%22%22%FF%5D",
      "/saveConfig?cfgjson=%7B%22BootRun%22%3Atrue%7D%zz",
      "/saveConfig?cfgjson=%7B%22BootRun%22%3Atrue%7D%00",
  };
  Connection c(port);
  for (const char* target : targets) {
    auto reply = c.roundTrip(pageGet(port, target));
    ASSERT_TRUE(reply) << target;
    EXPECT_EQ(reply->result_int(), 200) << target;
    EXPECT_EQ(ctx.catalogue, catalogue) << target;
  }
  EXPECT_TRUE(runner.calls().empty());
  EXPECT_EQ(ctx.settings, settings);
  EXPECT_EQ(fs.files.count("/config.json"), 0u);

  // Read where the JSON escapes them: a NUL as a character, which a name
  // may not hold, and a broken byte as U+FFFD, which it may; the file
  // written reads back the same.
  auto refused = c.roundTrip(pageGet(port, "/newTarget?target=%7B%22SiteName%22%3A%22B%5Cu0000%FF%22%7D"));
  ASSERT_TRUE(refused);
  EXPECT_NE(refused->body().find("(U+0000)"), std::string::npos) << refused->body();
  auto added = c.roundTrip(pageGet(port, "/newTarget?target=%7B%22SiteName%22%3A%22B%FF%22%7D"));
  ASSERT_TRUE(added);
  ASSERT_EQ(ctx.catalogue.Targets->size(), 2u);
  EXPECT_EQ((*ctx.catalogue.Targets)[1].SiteName, std::string("B\xEF\xBF\xBD", 4));
  const DecodedCatalogue saved = decodeCatalogue(savedCatalogue());
  EXPECT_TRUE(saved.report.clean());
  EXPECT_EQ(saved.catalogue, ctx.catalogue);
  ASSERT_TRUE(c.roundTrip(pageGet(port, "/delTarget?siteName=B%EF%BF%BD")));
  EXPECT_EQ(ctx.catalogue, catalogue);
}

TEST_F(ServerTest, SiteNamesFillingTheWholeHeadActOnTheNamedEntriesOnce) {
  setCatalogue(R"({"Targets":[{"SiteName":"A","Process":[{"Name":"a.exe","CommandLine":"C:\\a\\a.exe"}]},
                              {"SiteName":"B","Service":[{"Name":"bsvc"}]},
                              {"SiteName":"C","Process":[{"Name":"c.exe","CommandLine":"C:\\c\\c.exe"}]}]})");
  fs.files["/zobrin.json"] = encodeCatalogue(ctx.catalogue);
  const targetData catalogue = ctx.catalogue;
  const std::string file = savedCatalogue();
  auto escaped = [](const std::string& text) { return encodeQuery({{"", text}}).substr(1); };

  // The catalogue's names many times over among names near them and the
  // names of what runs, up to the last byte the head may hold.
  const std::string names[] = {"A", "a", "A ", "B", "c.exe", "bsvc", "A\\\"", "\\u0041", "b"};
  auto fullHead = [&](const std::string& route) {
    const std::string bare = pageGet(port, route + "?siteNames=");
    std::string list = escaped("[");
    const std::string close = escaped("]");
    for (std::size_t i = 0;; ++i) {
      const std::string next = escaped((i ? "," : "") + ("\"" + names[i % std::size(names)] + "\""));
      if (bare.size() + list.size() + next.size() + close.size() + 64 > kRequestHeadLimit) break;
      list += next;
    }
    // A last name of filler takes what is left.
    const std::size_t left = kRequestHeadLimit - bare.size() - list.size() - close.size();
    list += escaped(",\"") + std::string(left - 9, 'z') + escaped("\"");
    return pageGet(port, route + "?siteNames=" + list + close);
  };
  wmi.processes = {Win32_Process{1, "a.exe", "", "", ""}, Win32_Process{2, "c.exe", "", "", ""}};
  Win32_Service bsvc;
  bsvc.Name = "bsvc";
  bsvc.AcceptStop = true;
  wmi.services = {bsvc};

  Connection c(port);
  const std::string stop = fullHead("/selectStop");
  ASSERT_EQ(stop.size(), kRequestHeadLimit);
  auto stopped = c.roundTrip(stop);
  ASSERT_TRUE(stopped);
  EXPECT_EQ(stopped->result_int(), 200);
  const SystemTools& t = runner.tools;
  const auto viaCmd = [&t](const std::vector<std::string>& words, const std::string& name,
                           const std::vector<std::string>& tail = {}) {
    return buildCommandLine(t.path("cmd.exe"), *interpreterCommand(words, name, tail));
  };
  EXPECT_EQ(commandLines(),
            (std::vector<std::string>{viaCmd({t.path("net.exe"), "stop"}, "bsvc"),
                                      viaCmd({t.path("taskkill.exe"), "/IM"}, "a.exe", {"/F", "/FI", "SESSION eq 1"})}))
      << "A (also as \\u0041) and B once each; c.exe runs but C is not named";
  ASSERT_EQ(notifier.toasts.size(), 1u);

  wmi.processes.clear();
  wmi.services[0].AcceptStop = false;  // installed, and stopped
  auto started = c.roundTrip(fullHead("/selectStart"));
  ASSERT_TRUE(started);
  EXPECT_EQ(started->result_int(), 200);
  const std::vector<std::string> all = commandLines();
  EXPECT_EQ(std::vector<std::string>(all.begin() + 2, all.end()),
            (std::vector<std::string>{viaCmd({t.path("net.exe"), "start"}, "bsvc"), "C:\\a\\a.exe"}));

  // One site name of the whole head deletes nothing.
  const std::string bare = pageGet(port, "/delTarget?siteName=");
  auto deleted =
      c.roundTrip(pageGet(port, "/delTarget?siteName=A" + std::string(kRequestHeadLimit - bare.size() - 1, 'A')));
  ASSERT_TRUE(deleted);
  EXPECT_EQ(deleted->result_int(), 200);
  EXPECT_EQ(ctx.catalogue, catalogue);
  EXPECT_EQ(savedCatalogue(), file);
}

TEST_F(ServerTest, ATakenPortEndsTheServerSilentlyAfterThePageOpening) {
  FakeDesktopShell shell;
  ctx.desktopShell = &shell;
  ctx.settings.BootOpenWeb = true;
  ctx.consolePort = port;  // taken by the fixture's server
  EXPECT_TRUE(runConsoleServer(ctx, "127.0.0.1", port));
  // The page is opened once, about a second after the start, all the same.
  for (int i = 0; i < 100 && shell.openedSoFar().empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_EQ(shell.openedSoFar().size(), 1u);
  EXPECT_EQ(shell.openedSoFar()[0].rfind("http://127.0.0.1:" + std::to_string(port) + "/open?code=", 0), 0u);

  ctx.settings.BootOpenWeb = false;
  EXPECT_TRUE(runConsoleServer(ctx, "127.0.0.1", port));
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_EQ(shell.openedSoFar().size(), 1u);
  EXPECT_TRUE(runner.calls().empty()) << "nothing but the shell";
}

// The process out of descriptors: every accept fails (EMFILE) while the
// connection waits in the listener's queue. A plain socket, made before the
// descriptors run out, is the client, and no reply is waited for unbounded.
TEST_F(ServerTest, AcceptsThatFailForWantOfDescriptorsAreTriedAgainLater) {
  const int client = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(client, 0);
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit few = saved;
  few.rlim_cur = std::min<rlim_t>(saved.rlim_cur, 256);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &few), 0);
  std::vector<int> taken;
  for (int fd; (fd = ::dup(client)) >= 0;) taken.push_back(fd);

  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<std::uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const int connected = ::connect(client, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  std::this_thread::sleep_for(std::chrono::milliseconds(400));  // several failed accepts
  for (int fd : taken) ::close(fd);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
  ASSERT_EQ(connected, 0);

  const std::string request = pageGet(port, "/getVersion", "Connection: close\r\n");
  ASSERT_EQ(::send(client, request.data(), request.size(), 0), static_cast<ssize_t>(request.size()));
  std::string reply;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd readable{client, POLLIN, 0};
    if (::poll(&readable, 1, 100) <= 0) continue;
    char bytes[512];
    const ssize_t n = ::recv(client, bytes, sizeof bytes, 0);
    if (n <= 0) break;
    reply.append(bytes, static_cast<std::size_t>(n));
  }
  ::close(client);
  ASSERT_EQ(reply.substr(0, 15), "HTTP/1.1 200 OK") << "the waiting connection is served";
  EXPECT_TRUE(reply.size() >= 4 && reply.compare(reply.size() - 4, 4, "1.01") == 0) << reply;
  expectStillServing();
}

// What an accept's error does to the server: only a socket that no longer
// listens ends it; a connection gone before it was taken is no reason to
// wait, and resources that ran out are waited for, ever longer up to 1 s.
TEST(AcceptSteps, EachErrorOfAnAcceptIsMetAsItsCauseNeeds) {
  namespace error = boost::asio::error;
  using boost::system::error_code;
  const struct {
    error_code ec;
    AcceptFailure does;
  } cases[] = {
      {error::would_block, AcceptFailure::takeNext},
      {error::try_again, AcceptFailure::takeNext},
      {error::connection_aborted, AcceptFailure::takeNext},
      {error::connection_reset, AcceptFailure::takeNext},
      {error::bad_descriptor, AcceptFailure::endServing},
      {error::not_socket, AcceptFailure::endServing},
      {error::invalid_argument, AcceptFailure::endServing},
      {error::operation_not_supported, AcceptFailure::endServing},
      {error::no_descriptors, AcceptFailure::pauseThenRetry},
      {error::no_buffer_space, AcceptFailure::pauseThenRetry},
      {error::no_memory, AcceptFailure::pauseThenRetry},
      {error::network_down, AcceptFailure::pauseThenRetry},
  };
  for (const auto& c : cases) EXPECT_EQ(acceptFailureOf(c.ec), c.does) << c.ec.message();

  std::vector<long> pauses;
  std::chrono::milliseconds pause{0};
  for (int i = 0; i < 7; ++i) pauses.push_back((pause = nextAcceptPause(pause)).count());
  EXPECT_EQ(pauses, (std::vector<long>{100, 200, 400, 800, 1000, 1000, 1000}));
}

// Only a kept-alive connection that has nothing of its next request has
// the idle limit; the first request of a connection, and one begun, have
// the whole head limit.
TEST(RequestSteps, TheIdleLimitIsForAKeptAliveConnectionWithNothingBegun) {
  ConsoleServer::Limits limits;
  limits.head = std::chrono::milliseconds(10000);
  limits.idle = std::chrono::milliseconds(5000);
  const auto since = std::chrono::steady_clock::now();
  const RequestDeadlines waiting = requestDeadlines(limits, since, false);
  EXPECT_EQ(waiting.head, since + limits.head);
  EXPECT_EQ(waiting.idle, since + limits.idle);
  const RequestDeadlines begun = requestDeadlines(limits, since, true);
  EXPECT_EQ(begun.head, since + limits.head);
  EXPECT_EQ(begun.idle, std::chrono::steady_clock::time_point::max());
}

// A request as the page sends it, cut in the middle of its Host field.
std::size_t cutOfHead(const std::string& whole) { return whole.find("Host: ") + 9; }
std::string halfHead(int port) {
  const std::string whole = pageGet(port, "/getVersion");
  return whole.substr(0, cutOfHead(whole));
}
std::string restOfHead(int port) {
  const std::string whole = pageGet(port, "/getVersion");
  return whole.substr(cutOfHead(whole));
}
std::string halfBody(int port) {
  return "POST /newTarget HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
         "\r\nX-Requested-With: XMLHttpRequest\r\nContent-Type: application/x-www-form-urlencoded\r\n"
         "Content-Length: 100\r\n\r\ntarget=";
}

// The server with limits of its own, short where a test waits for one: a
// connection is closed when it runs out of its time, when a new one takes
// its place at the cap, or when the server stops.
class LimitsTest : public ::testing::Test, protected ConsoleFixture {
 protected:
  using Limits = ConsoleServer::Limits;
  static constexpr std::chrono::milliseconds kShort{1000};
  // Past every limit that a test waits for, however slow the machine.
  static constexpr std::chrono::milliseconds kSlack{8000};

  // Every time limit far beyond the test, so that only the one it names
  // can close a connection.
  static Limits longLimits() {
    Limits limits;
    limits.head = limits.body = limits.idle = limits.write = limits.stall = std::chrono::minutes(2);
    return limits;
  }
  void start(const Limits& limits) {
    server.emplace(ctx, limits);
    ASSERT_FALSE(server->listen("127.0.0.1", 0));
    port = server->port();
    serving = std::thread([this] { (void)server->serve(); });
  }
  void stopServer() {
    if (server) server->stop();
    if (serving.joinable()) serving.join();
    server.reset();
  }
  void TearDown() override { stopServer(); }

  // Far more of the largest file than the socket buffers hold, asked for at
  // once by a client with a small receive buffer that then reads nothing.
  static constexpr int kLargeReplies = 64;
  std::unique_ptr<Connection> notReading() const {
    auto c = std::make_unique<Connection>(port, "127.0.0.1", 4096);
    std::string requests;
    for (int i = 0; i < kLargeReplies; ++i) requests += pageGet(port, "/jquery.js");
    c->write(requests);
    return c;
  }

  std::optional<ConsoleServer> server;
  std::thread serving;
  int port = 0;
};

TEST_F(LimitsTest, EachTimeLimitClosesAConnectionThatSendsTooLittleUnanswered) {
  const struct {
    const char* what;
    std::chrono::milliseconds Limits::*limit;  // the one made short
    std::string (*bytes)(int port);
    bool answered = false;  // a first request is answered before the wait
  } cases[] = {
      {"nothing sent", &Limits::head, nullptr},
      {"half a head", &Limits::head, halfHead},
      {"half a body", &Limits::body, halfBody},
      {"nothing more after a reply", &Limits::idle, nullptr, true},
      {"half of the next head after a reply", &Limits::head, halfHead, true},
  };
  for (const auto& c : cases) {
    Limits limits = longLimits();
    limits.*c.limit = kShort;
    start(limits);
    Connection client(port);
    if (c.answered) {
      auto reply = client.roundTrip(pageGet(port, "/getVersion"));
      ASSERT_TRUE(reply) << c.what;
      EXPECT_EQ(reply->body(), "1.01") << c.what;
    }
    if (c.bytes) {
      ASSERT_TRUE(client.write(c.bytes(port))) << c.what;
    }
    std::size_t received = 0;
    EXPECT_TRUE(client.closedWithin(kShort + kSlack, &received)) << c.what;
    EXPECT_EQ(received, 0u) << c.what;
    stopServer();
  }
}

// The head's limit is one for the whole head, not one for each read: a
// byte every fifth of a second would renew a limit of a read for good.
TEST_F(LimitsTest, AHeadTrickledAByteAtATimeIsClosedAtTheHeadLimit) {
  Limits limits = longLimits();
  limits.head = 2 * kShort;
  start(limits);
  Connection client(port);
  ASSERT_TRUE(client.write("GET /getVersion HTTP/1.1\r\nX-Pad: "));
  bool closed = false;
  const auto end = std::chrono::steady_clock::now() + limits.head + kSlack;
  while (!closed && std::chrono::steady_clock::now() < end) {
    closed = !client.write("a") || client.closedWithin(std::chrono::milliseconds(200));
  }
  EXPECT_TRUE(closed);
}

// Without a limit on writing, the server would go on once the client reads,
// and all of the replies would come: the whole reply has the write limit,
// and the socket may take nothing of it for the stall limit.
TEST_F(LimitsTest, AReplyThatTheClientDoesNotReadEndsAtTheWriteLimitOrTheStallLimit) {
  for (auto limit : {&Limits::write, &Limits::stall}) {
    Limits limits = longLimits();
    limits.*limit = kShort;
    start(limits);
    auto client = notReading();
    std::this_thread::sleep_for(kShort + std::chrono::seconds(2));
    std::size_t received = 0;
    EXPECT_TRUE(client->closedWithin(kSlack, &received));
    EXPECT_LT(received, kLargeReplies * embedded::jquery().size());
    stopServer();
  }
}

// The stall limit counts from the last bytes that the socket took, not
// from the start of the reply: a client that reads slowly, each reply
// taking longer than the limit, still gets its replies.
TEST_F(LimitsTest, AReplyReadALittleAtATimeOutlastsTheStallLimit) {
  Limits limits = longLimits();
  limits.stall = kShort;
  start(limits);
  auto slow = notReading();
  const std::size_t reply = embedded::jquery().size();
  std::size_t received = 0;
  std::size_t before = 0;
  const auto started = std::chrono::steady_clock::now();
  for (const auto end = started + 4 * kShort; std::chrono::steady_clock::now() < end;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(slow->readSome(8192, &received)) << "closed after " << received << " bytes although it read all along";
    if (std::chrono::steady_clock::now() - started > std::chrono::milliseconds(500)) {
      EXPECT_GT(received, before) << "nothing came in 100 ms";
    }
    before = received;
  }
  EXPECT_LT(received, 2 * reply) << "a reply took less than the stall limit";
}

TEST_F(LimitsTest, AtTheCapTheConnectionThatHasWaitedLongestForARequestMakesRoom) {
  Limits limits = longLimits();
  limits.connections = 3;
  start(limits);
  std::vector<std::unique_ptr<Connection>> waiting;
  for (int i = 0; i < 3; ++i) {
    waiting.push_back(std::make_unique<Connection>(port));
    ASSERT_TRUE(waiting.back()->write(halfHead(port)));
  }

  // The first accepted goes, the others stay.
  Connection newcomer(port);
  auto served = newcomer.roundTrip(pageGet(port, "/getVersion"));
  ASSERT_TRUE(served);
  EXPECT_EQ(served->body(), "1.01");
  std::size_t received = 0;
  EXPECT_TRUE(waiting[0]->closedWithin(kSlack, &received));
  EXPECT_EQ(received, 0u);
  auto second = waiting[1]->roundTrip(restOfHead(port));
  ASSERT_TRUE(second) << "pushed out although it was not the first";
  EXPECT_EQ(second->body(), "1.01");

  // The wait is counted from the end of the last reply, not from the
  // accept: the second connection, accepted before the third, has waited
  // least now; the newcomer is kept alive, and began waiting before it.
  Connection last(port);
  auto lastServed = last.roundTrip(pageGet(port, "/getVersion"));
  ASSERT_TRUE(lastServed);
  EXPECT_TRUE(waiting[2]->closedWithin(kSlack));
  auto again = waiting[1]->roundTrip(pageGet(port, "/getVersion"));
  ASSERT_TRUE(again);
  EXPECT_EQ(again->body(), "1.01");
}

// A reply that the socket took nothing of at the last try waits for its
// client as a request does, since its last bytes were taken: whichever of
// the two kinds has waited longer goes first.
TEST_F(LimitsTest, AtTheCapRepliesThatTheClientDoesNotReadMakeRoomByTheirWait) {
  enum Kind { kHalfHead, kNotReading };
  const struct {
    const char* what;
    Kind first, second;
  } cases[] = {
      {"a reply not read, then half a head", kNotReading, kHalfHead},
      {"half a head, then a reply not read", kHalfHead, kNotReading},
      {"two replies not read", kNotReading, kNotReading},
  };
  for (const auto& c : cases) {
    Limits limits = longLimits();
    limits.connections = 2;
    start(limits);
    auto open = [&](Kind kind) {
      if (kind == kNotReading) return notReading();
      auto connection = std::make_unique<Connection>(port);
      EXPECT_TRUE(connection->write(halfHead(port)));
      return connection;
    };
    // Closed by the server, and with nothing or less than all it asked for.
    auto pushedOut = [&](Connection& connection, Kind kind) {
      std::size_t received = 0;
      if (!connection.closedWithin(kSlack, &received)) return false;
      return kind == kHalfHead ? received == 0 : received < kLargeReplies * embedded::jquery().size();
    };
    // The server's writes fill up within this, even in the sanitizer's build,
    // which needed more than 300 ms; and the times differ.
    const auto settle = std::chrono::milliseconds(1500);
    auto first = open(c.first);
    std::this_thread::sleep_for(settle);
    auto second = open(c.second);
    std::this_thread::sleep_for(settle);

    Connection newcomer(port);
    auto served = newcomer.roundTrip(pageGet(port, "/getVersion"));
    ASSERT_TRUE(served) << c.what;
    EXPECT_EQ(served->body(), "1.01") << c.what;
    EXPECT_TRUE(pushedOut(*first, c.first)) << c.what;
    // The newcomer is kept alive and began waiting after the second's reply
    // was held up or its head began.
    Connection next(port);
    auto nextServed = next.roundTrip(pageGet(port, "/getVersion"));
    ASSERT_TRUE(nextServed) << c.what;
    EXPECT_EQ(nextServed->body(), "1.01") << c.what;
    EXPECT_TRUE(pushedOut(*second, c.second)) << c.what;
    auto again = newcomer.roundTrip(pageGet(port, "/getVersion"));
    ASSERT_TRUE(again) << c.what << ": the newcomer went instead";
    EXPECT_EQ(again->body(), "1.01") << c.what;
    stopServer();
  }
}

TEST_F(LimitsTest, WithEveryConnectionInAHandlerTheOneOverTheCapIsClosedAtOnce) {
  // /newProcess hands its work to a task: here the task holds its handler
  // until the test lets it go.
  std::mutex lock;
  std::condition_variable changed;
  int inHandlers = 0;
  bool letGo = false;
  ctx.startTask = [&](std::function<void()>) {
    std::unique_lock<std::mutex> held(lock);
    ++inHandlers;
    changed.notify_all();
    changed.wait(held, [&] { return letGo; });
  };
  struct LetGo {
    std::mutex& lock;
    std::condition_variable& changed;
    bool& letGo;
    void operator()() {
      std::lock_guard<std::mutex> held(lock);
      letGo = true;
      changed.notify_all();
    }
    ~LetGo() { (*this)(); }  // before the stop, which waits for the handlers
  } release{lock, changed, letGo};

  Limits limits = longLimits();
  limits.connections = 2;
  start(limits);
  Connection a(port);
  Connection b(port);
  ASSERT_TRUE(a.write(pageGet(port, "/newProcess?p=1&wh=1")));
  ASSERT_TRUE(b.write(pageGet(port, "/newProcess?p=2&wh=2")));
  {
    std::unique_lock<std::mutex> held(lock);
    ASSERT_TRUE(changed.wait_for(held, kSlack, [&] { return inHandlers == 2; }));
  }
  Connection over(port);
  std::size_t received = 0;
  EXPECT_TRUE(over.closedWithin(kSlack, &received));
  EXPECT_EQ(received, 0u);

  release();
  for (Connection* c : {&a, &b}) {
    auto reply = c->read();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->result_int(), 200);
  }
  // Both are kept alive and waiting now: a new one takes a place.
  Connection next(port);
  auto served = next.roundTrip(pageGet(port, "/getVersion"));
  ASSERT_TRUE(served);
  EXPECT_EQ(served->body(), "1.01");
}

TEST_F(LimitsTest, StopEndsConnectionsInEveryStateWithoutWaitingForTheirLimits) {
  std::future<void> stopped;  // destroyed last: a stop that hangs is freed by the clients' end
  start(longLimits());
  Connection silent(port);
  Connection head(port);
  ASSERT_TRUE(head.write(halfHead(port)));
  Connection body(port);
  ASSERT_TRUE(body.write(halfBody(port)));
  Connection kept(port);
  ASSERT_TRUE(kept.roundTrip(pageGet(port, "/getVersion")));
  auto writing = notReading();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the server's writes fill up

  stopped = std::async(std::launch::async, [this] { server->stop(); });
  EXPECT_EQ(stopped.wait_for(kSlack), std::future_status::ready) << "the stop waited for a connection";
  for (Connection* c : {&silent, &head, &body, &kept, writing.get()}) EXPECT_TRUE(c->closedWithin(kSlack));
}

}  // namespace

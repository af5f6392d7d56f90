// The console over real sockets: framing, limits, keep-alive and the peer
// check, with the handlers over the fakes.
#include <gtest/gtest.h>

#include <thread>

#include "app/port_probe.h"
#include "console/webserv.h"
#include "data/catalogue.h"
#include "tests/native/console_fixture.h"
#include "tests/native/http_client.h"

namespace {

using testhttp::Connection;
using testhttp::pageGet;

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
          "\r\nX-Requested-With: XMLHttpRequest\r\n\r\n");
  testhttp::http::response_parser<testhttp::http::empty_body> head;
  head.skip(true);
  ASSERT_TRUE(c.readHead(head));
  EXPECT_EQ(head.get()[testhttp::http::field::content_length], "4");

  auto last = c.roundTrip("GET /getVersion HTTP/1.1\r\nHost: localhost:" + std::to_string(port) +
                          "\r\nX-Requested-With: XMLHttpRequest\r\nConnection: close\r\n\r\n");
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
  auto rebound = c.roundTrip("GET /shutdown HTTP/1.1\r\nHost: attacker.example:" + std::to_string(port) +
                             "\r\nX-Requested-With: XMLHttpRequest\r\n\r\n");
  ASSERT_TRUE(rebound);
  EXPECT_EQ(rebound->result_int(), 403);
  auto image = c.roundTrip("GET /shutdown HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                           "\r\nSec-Fetch-Site: cross-site\r\n\r\n");
  ASSERT_TRUE(image);
  EXPECT_EQ(image->result_int(), 403);
  EXPECT_TRUE(ctx.catalogue.Targets->empty());
}

TEST_F(ServerTest, HeadsUpToOneMebibyteAreReadAndLargerOnesRefused) {
  // A catalogue entry of most of a mebibyte, in the query string.
  const std::string longText(900 * 1024, 'x');
  const std::string target = R"({"SiteName":"Big","Process":[{"Name":"big.exe","CommandLine":")" + longText + "\"}]}";
  Connection c(port);
  auto added = c.roundTrip(pageGet(port, "/newTarget?" + encodeQuery({{"target", target}})));
  ASSERT_TRUE(added);
  EXPECT_EQ(added->result_int(), 200);
  ASSERT_EQ(ctx.catalogue.Targets->size(), 1u);
  EXPECT_EQ((*(*ctx.catalogue.Targets)[0].Process)[0].CommandLine, longText);

  Connection big(port);
  const std::string tooLong = "/newTarget?target=" + std::string(kRequestHeadLimit, 'y');
  big.write(pageGet(port, tooLong));
  auto refused = big.read();
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->result_int(), 431);
  EXPECT_TRUE(big.closedByServer());
  EXPECT_EQ(ctx.catalogue.Targets->size(), 1u);
}

TEST_F(ServerTest, FormBodiesComeFirstAndBrokenRequestsEndTheConnection) {
  Connection c(port);
  const std::string body = "siteName=Body";
  auto posted = c.roundTrip(
      "POST /newTarget?target=%7B%22SiteName%22%3A%22Query%22%7D HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
      "\r\nX-Requested-With: XMLHttpRequest\r\n"
      "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
      std::to_string(body.size()) + "\r\n\r\n" + body);
  ASSERT_TRUE(posted);
  ASSERT_EQ(ctx.catalogue.Targets->size(), 1u);
  EXPECT_EQ((*ctx.catalogue.Targets)[0].SiteName, "Query") << "the body had no target";

  auto del = c.roundTrip("PUT /delTarget?siteName=Query HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                         "\r\nX-Requested-With: XMLHttpRequest\r\n"
                         "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 13\r\n\r\nsiteName=Body");
  ASSERT_TRUE(del);
  EXPECT_EQ(ctx.catalogue.Targets->size(), 1u) << "Body came first and named nothing";

  Connection broken(port);
  auto answer = broken.roundTrip("GET /getVersion HTTP/9\r\n\r\n");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->result_int(), 400);
  EXPECT_TRUE(broken.closedByServer());
}

TEST_F(ServerTest, ATakenPortEndsTheServerSilentlyAfterThePageOpening) {
  ctx.settings.BootOpenWeb = true;
  ctx.consolePort = port;  // taken by the fixture's server
  EXPECT_TRUE(webserv(ctx, "127.0.0.1", port));
  // The page is opened once, about a second after the start, all the same.
  for (int i = 0; i < 100 && runner.calls().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_EQ(runner.calls().size(), 1u);
  EXPECT_EQ(runner.calls()[0].commandLine(), "cmd.exe /C start http://127.0.0.1:" + std::to_string(port));

  ctx.settings.BootOpenWeb = false;
  EXPECT_TRUE(webserv(ctx, "127.0.0.1", port));
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_EQ(runner.calls().size(), 1u);
}

}  // namespace

// The console's server under Wine: it answers over Winsock, no other
// socket can take its port while it listens, not even one asking to reuse
// the address, and its time limits and stop() end connections that wait
// in a read, which shutdown() does not wake there.
#include <gtest/gtest.h>
#include <winsock2.h>

#include <chrono>
#include <future>
#include <thread>

#include "console/console_server.h"
#include "tests/native/fake_app.h"
#include "tests/native/http_client.h"

namespace {

TEST(ConsoleServerWin, AnswersAndKeepsItsPortToItself) {
  FakeApp app;
  app.ctx.consoleKey = testhttp::kClientKey;
  ConsoleServer server(app.ctx);
  ASSERT_FALSE(server.listen("127.0.0.1", 0));
  const int port = server.port();
  std::thread serving([&] { (void)server.serve(); });

  {
    testhttp::Connection c(port);
    auto reply = c.roundTrip(testhttp::pageGet(port, "/getVersion"));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->body(), "1.01");
  }

  ConsoleServer second(app.ctx);
  EXPECT_TRUE(second.listen("127.0.0.1", port)) << "the port is taken";

  SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  ASSERT_NE(s, INVALID_SOCKET);
  BOOL on = TRUE;
  ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&on), sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<u_short>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(::bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address), SOCKET_ERROR)
      << "SO_REUSEADDR does not take it either";
  ::closesocket(s);

  server.stop();
  serving.join();
}

// Under Wine shutdown() wakes no read blocked on another thread: a session
// sees its time limit and the stop by itself.
TEST(ConsoleServerWin, ConnectionsWaitingInAReadEndAtTheirLimitAndAtTheStop) {
  FakeApp app;
  ConsoleServer::Limits limits;
  limits.head = std::chrono::seconds(1);
  ConsoleServer server(app.ctx, limits);
  ASSERT_FALSE(server.listen("127.0.0.1", 0));
  const int port = server.port();
  std::thread serving([&] { (void)server.serve(); });
  {
    testhttp::Connection half(port);
    ASSERT_TRUE(half.write("GET /getVersion HTTP/1.1\r\nHost: 127.0"));
    std::size_t received = 0;
    EXPECT_TRUE(half.closedWithin(std::chrono::seconds(10), &received));
    EXPECT_EQ(received, 0u);
  }

  // Half a body, which has 30 s, when the server stops.
  std::future<void> stopped;  // destroyed last: the client's end frees a stop that hangs
  testhttp::Connection body(port);
  ASSERT_TRUE(body.write("POST /newTarget HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                         "\r\nContent-Length: 100\r\n\r\nab"));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // its session waits in the read
  stopped = std::async(std::launch::async, [&] { server.stop(); });
  EXPECT_EQ(stopped.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "the stop waited for the client";
  EXPECT_TRUE(body.closedWithin(std::chrono::seconds(10)));
  serving.join();
}

}  // namespace

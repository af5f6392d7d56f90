// The console's server under Wine: it answers over Winsock, and no other
// socket can take its port while it listens, not even one asking to reuse
// the address.
#include <gtest/gtest.h>
#include <winsock2.h>

#include <thread>

#include "console/webserv.h"
#include "tests/native/fake_app.h"
#include "tests/native/http_client.h"

namespace {

TEST(ConsoleWin, AnswersAndKeepsItsPortToItself) {
  FakeApp app;
  app.ctx.consoleKey = testhttp::kClientKey;
  ConsoleServer server(app.ctx);
  ASSERT_FALSE(server.listen("127.0.0.1", 0));
  const int port = server.port();
  std::thread serving([&] { (void)server.serve(); });

  {
    // Closed before stop(): Winsock does not wake a read blocked on
    // another thread when the socket is shut down.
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

}  // namespace

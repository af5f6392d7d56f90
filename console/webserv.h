#pragma once

// The console's HTTP server: 127.0.0.1 at the console port, HTTP/1.1 with
// keep-alive, each connection on a thread of its own, request heads of up
// to 1 MiB.

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "base/error.h"

struct AppContext;

constexpr std::size_t kRequestHeadLimit = 1 << 20;
constexpr std::size_t kRequestBodyLimit = 1 << 20;

class ConsoleServer {
 public:
  explicit ConsoleServer(AppContext& ctx);
  ~ConsoleServer();  // stops, and waits for the connections to end
  ConsoleServer(const ConsoleServer&) = delete;
  ConsoleServer& operator=(const ConsoleServer&) = delete;

  // Binds and listens; port 0 takes a free one (see port()).
  Error listen(const std::string& address, int port);
  int port() const;
  // Accepts and serves until stop(), or until the socket no longer listens;
  // returns the error that ended it. An accept that fails for want of
  // resources is tried again after a pause of 100 ms, growing to 1 s.
  Error serve();
  // Ends serve() and every open connection, and waits for them. Any thread.
  // Under Wine a connection whose session is blocked reading ends only when
  // its client closes it.
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

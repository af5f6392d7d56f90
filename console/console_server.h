#pragma once

// The console's HTTP server: 127.0.0.1 at the console port, HTTP/1.1 with
// keep-alive, each connection on a thread of its own, request heads of up
// to 1 MiB, with time limits on every connection and a cap on how many are
// served at once.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "base/error.h"

struct AppContext;

namespace boost::system {
class error_code;
}

constexpr std::size_t kRequestHeadLimit = 1 << 20;
constexpr std::size_t kRequestBodyLimit = 1 << 20;

class ConsoleServer {
 public:
  // A connection that runs out of its time is closed without an answer.
  struct Limits {
    // A request's head, from when the wait for it began: the accept for the
    // first request of a connection, the end of the reply before for the
    // others.
    std::chrono::milliseconds head{10000};
    // A request's body, from the end of its head.
    std::chrono::milliseconds body{30000};
    // A kept-alive connection from the end of a reply until the first byte
    // of the next request.
    std::chrono::milliseconds idle{5000};
    // A reply, the whole of it.
    std::chrono::milliseconds write{30000};
    // A reply that the socket takes nothing of, from its start or from the
    // last bytes taken: a client that does not read. Zero leaves only the
    // write limit.
    std::chrono::milliseconds stall{5000};
    // Connections served at once (at least 1). At the cap a new connection
    // takes the place of the one that has waited longest for its client:
    // for its request, or for the socket to take more of a reply that it
    // took nothing of at the last try, counted from the last bytes taken.
    // The newcomer is closed unanswered only when every one is running a
    // handler or has its reply going out.
    std::size_t connections = 64;
  };

  explicit ConsoleServer(AppContext& ctx);
  ConsoleServer(AppContext& ctx, const Limits& limits);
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
  // A connection that is reading or writing ends within a quarter of a
  // second; one that is running a handler ends once the handler returns.
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The deadlines of a request's head: `head` for the whole of it, and
// `idle` until its first byte, which only a kept-alive connection waiting
// for its next request (nothing of it `begun`) has.
struct RequestDeadlines {
  std::chrono::steady_clock::time_point head;
  std::chrono::steady_clock::time_point idle;
};
RequestDeadlines requestDeadlines(const ConsoleServer::Limits& limits,
                                  std::chrono::steady_clock::time_point waitingSince, bool begun);

// What serve() does after an accept that failed: takes the next connection,
// pauses for resources to come back, or ends with the socket that no
// longer listens.
enum class AcceptFailure { takeNext, pauseThenRetry, endServing };
AcceptFailure acceptFailureOf(const boost::system::error_code& ec);
// The pause after `pause` between accepts that fail for want of resources:
// 100 ms first, then twice the last, at most 1 s.
std::chrono::milliseconds nextAcceptPause(std::chrono::milliseconds pause);

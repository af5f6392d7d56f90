#include "console/console_server.h"

#include <algorithm>
#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <list>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "console/beast_adapter.h"
#include "console/connection_wait.h"
#include "console/routes.h"
#include "console/timed_socket.h"
#include "context/app_context.h"

namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;

using Clock = std::chrono::steady_clock;

namespace {

// One connection being served. Its thread owns the socket's reads and
// writes; the accept loop and stop() end it, under the server's lock.
struct Connection {
  Connection(tcp::socket s, Clock::time_point accepted, Clock::duration stall)
      : socket(std::move(s)), stream(socket, ended), since(accepted) {
    stream.setStallLimit(stall);
  }
  tcp::socket socket;
  std::atomic<bool> ended{false};
  // Read and written by the connection's thread only; the cap looks at
  // whether its writes are held up, which any thread may.
  TimedSocket stream;
  // Under the server's lock: whether it is reading a request (its head or
  // its body) rather than running a handler or writing a reply, and since
  // when it has waited for that request.
  bool reading = true;
  Clock::time_point since;

  // Under the server's lock: since when it has waited for its client,
  // either for a request or to take a reply that the socket no longer
  // takes; nothing while it runs a handler or its reply goes out.
  std::optional<Clock::time_point> waitingSince() const {
    if (reading) return since;
    return stream.writeHeldUpSince();
  }
};

bool quietEnd(const boost::system::error_code& ec) {
  return ec == http::error::end_of_stream || ec == asio::error::eof || ec == asio::error::connection_reset ||
         ec == asio::error::operation_aborted || ec == asio::error::shut_down || ec == asio::error::timed_out;
}

// The client's address and port, or nothing when the socket has none.
std::string peerOf(const tcp::socket& socket) {
  boost::system::error_code ec;
  const tcp::endpoint remote = socket.remote_endpoint(ec);
  return ec ? std::string() : remote.address().to_string() + ":" + std::to_string(remote.port());
}

using RequestParser = http::request_parser<http::string_body>;

// Reads one request's head and then its body, each within its deadline.
boost::system::error_code readRequest(TimedSocket& stream, boost::beast::flat_buffer& buffer, RequestParser& parser,
                                      const RequestDeadlines& deadlines, Clock::duration bodyLimit) {
  boost::system::error_code ec;
  parser.header_limit(kRequestHeadLimit);
  parser.body_limit(kRequestBodyLimit);
  stream.setDeadline(deadlines.head, deadlines.idle);
  try {
    http::read_header(stream, buffer, parser, ec);
    if (!ec && !parser.is_done()) {
      stream.setDeadline(Clock::now() + bodyLimit);
      http::read(stream, buffer, parser, ec);
    }
  } catch (const std::length_error&) {
    // Beast holds a field's name and value in 64 KiB and throws for a
    // longer one, within the head limit or not.
    ec = http::error::header_limit;
  }
  return ec;
}

// The handler's reply to a request. `keepAlive` goes false when the
// handler failed.
HttpReply handled(const BeastRequest& message, const std::string& peer, int localPort, AppContext& ctx,
                  bool& keepAlive) {
  try {
    return handleRequest(toRequest(message, peer, localPort), ctx);
  } catch (const std::exception&) {
    // Out of memory, most likely: this request fails, the console goes on.
    keepAlive = false;
    return HttpReply{500, {}, {}};
  }
}

// Writes a reply, or only its head (Content-Length included) for HEAD.
boost::system::error_code writeResponse(TimedSocket& stream, BeastResponse& response, bool headOnly) {
  boost::system::error_code ec;
  if (headOnly) {
    http::response_serializer<http::string_body> serializer(response);
    http::write_header(stream, serializer, ec);
  } else {
    http::write(stream, response, ec);
  }
  return ec;
}

}  // namespace

RequestDeadlines requestDeadlines(const ConsoleServer::Limits& limits, Clock::time_point waitingSince, bool begun) {
  // The idle limit is for a kept-alive connection with nothing of its next
  // request yet; a browser may open a connection a while before it sends
  // on it, so the first request has the whole head limit from the accept.
  return {waitingSince + limits.head, begun ? Clock::time_point::max() : waitingSince + limits.idle};
}

AcceptFailure acceptFailureOf(const boost::system::error_code& ec) {
  // Taken by no one after all, or gone before it was taken: not the end.
  if (ec == asio::error::would_block || ec == asio::error::try_again || ec == asio::error::connection_aborted ||
      ec == asio::error::connection_reset) {
    return AcceptFailure::takeNext;
  }
  // Only a socket that no longer listens ends the console.
  if (ec == asio::error::bad_descriptor || ec == asio::error::not_socket || ec == asio::error::invalid_argument ||
      ec == asio::error::operation_not_supported) {
    return AcceptFailure::endServing;
  }
  // Descriptors, buffers or memory run out for a while: the waiting
  // connection is taken once they are back.
  return AcceptFailure::pauseThenRetry;
}

std::chrono::milliseconds nextAcceptPause(std::chrono::milliseconds pause) {
  return std::min(pause == pause.zero() ? std::chrono::milliseconds(100) : pause * 2, std::chrono::milliseconds(1000));
}

struct ConsoleServer::Impl {
  Impl(AppContext& c, const Limits& l) : ctx(c), limits(l), acceptor(io) {
    if (limits.connections == 0) limits.connections = 1;
  }

  AppContext& ctx;
  Limits limits;
  asio::io_context io;
  tcp::acceptor acceptor;
  int localPort = 0;

  std::mutex mutex;
  std::condition_variable ended;
  std::condition_variable accepting;
  std::condition_variable stopped;  // ends a pause of serve() between failed accepts
  bool inServe = false;
  // Connections being served, and those that were ended and whose threads
  // are on their way out. stop() and the cap shut sockets of it down, so one
  // is closed and destroyed only under the lock, as it leaves.
  std::list<Connection> open;
  bool stopping = false;

  void session(Connection& connection);
  // Runs the handler and writes its reply; true when the connection stays
  // for another request.
  bool answer(TimedSocket& stream, const BeastRequest& message, const std::string& peer);
  // Serves the accepted socket on a thread of its own, or closes it.
  void serveConnection(tcp::socket&& socket);
  tcp::endpoint listening;

  // Under the lock. Shutting the socket down wakes a POSIX poll at once;
  // under Wine the flag is seen within a wait's slice.
  static void end(Connection& connection) {
    connection.ended.store(true, std::memory_order_release);
    boost::system::error_code ec;
    connection.socket.shutdown(tcp::socket::shutdown_both, ec);
  }

  // The connection to serve, or nothing when it was closed at once.
  //
  // The cap counts connections not yet ended (those ended are gone within a
  // wait's slice). Closing only the newcomer at the cap would let a client
  // that holds 64 connections open shut the page out, so the one that has
  // waited longest for its client goes instead: a flood of connections
  // that send nothing, or half a head, then pushes out only its own older
  // ones, while the page's requests, which arrive whole, are read at once
  // and move on to their handlers, where nothing pushes them out. A
  // kept-alive connection of the page may go; that is what its idle limit
  // does anyway, and a browser sends the request again on a new one. A
  // body being read counts as waiting too, or heads with a Content-Length
  // and no body would hold the places for the body's whole limit. So does
  // a reply that the socket no longer takes, from the last time it took
  // some: a client that asks and never reads would otherwise hold its place
  // for the whole write limit, while the page's replies, which the browser
  // reads as they come, wait there a moment at most, since bytes taken just
  // before. The newcomer is closed at once only when every place runs a
  // handler or has its reply going out: those end by themselves.
  //
  // Whether a reply is held up is read without the connection's thread,
  // which may take it back a moment later; a reply that was held up when
  // the newcomer came goes all the same, as a client that read it a little
  // late.
  Connection* admit(tcp::socket&& socket) {
    std::lock_guard<std::mutex> lock(mutex);
    std::size_t serving = 0;
    Connection* oldest = nullptr;
    Clock::time_point oldestSince;
    for (Connection& c : open) {
      if (c.ended.load(std::memory_order_relaxed)) continue;
      ++serving;
      const std::optional<Clock::time_point> since = c.waitingSince();
      if (since && (oldest == nullptr || *since < oldestSince)) {
        oldest = &c;
        oldestSince = *since;
      }
    }
    if (serving >= limits.connections) {
      if (oldest == nullptr) {
        boost::system::error_code ec;
        socket.close(ec);
        return nullptr;
      }
      end(*oldest);
    }
    return &open.emplace_back(std::move(socket), Clock::now(), limits.stall);
  }
  // False when the connection was ended meanwhile.
  bool startReply(Connection& connection) {
    std::lock_guard<std::mutex> lock(mutex);
    connection.reading = false;
    return !connection.ended.load(std::memory_order_relaxed);
  }
  Clock::time_point waitForNext(Connection& connection) {
    std::lock_guard<std::mutex> lock(mutex);
    connection.reading = true;
    connection.since = Clock::now();
    return connection.since;
  }
  Clock::time_point waitingSince(const Connection& connection) {
    std::lock_guard<std::mutex> lock(mutex);
    return connection.since;
  }
  // False when the server stops already.
  bool enterServe() {
    std::lock_guard<std::mutex> lock(mutex);
    if (stopping) return false;
    inServe = true;
    return true;
  }
  void leaveServe() {
    std::lock_guard<std::mutex> lock(mutex);
    inServe = false;
    accepting.notify_all();
  }
  bool isStopping() {
    std::lock_guard<std::mutex> lock(mutex);
    return stopping;
  }
  // True when the server stopped during the pause.
  bool pauseUnlessStopped(std::chrono::milliseconds pause) {
    std::unique_lock<std::mutex> lock(mutex);
    return stopped.wait_for(lock, pause, [&] { return stopping; });
  }
  // stop() and admit() shut connections down under the lock; closing under
  // it too keeps them from meeting on one socket.
  void leave(Connection& connection) {
    std::lock_guard<std::mutex> lock(mutex);
    boost::system::error_code ec;
    connection.socket.shutdown(tcp::socket::shutdown_send, ec);
    connection.socket.close(ec);
    open.remove_if([&](const Connection& c) { return &c == &connection; });
    ended.notify_all();
  }
};

void ConsoleServer::Impl::session(Connection& connection) {
  const std::string peer = peerOf(connection.socket);
  TimedSocket& stream = connection.stream;
  boost::beast::flat_buffer buffer;
  Clock::time_point since = waitingSince(connection);
  for (bool first = true;; first = false) {
    RequestParser parser;
    boost::system::error_code ec =
        readRequest(stream, buffer, parser, requestDeadlines(limits, since, first || buffer.size() > 0), limits.body);
    if (quietEnd(ec)) break;
    if (!startReply(connection)) break;
    if (ec) {
      // Sent without waiting for the rest of what the client writes.
      stream.setDeadline(Clock::now() + limits.write);
      http::write(stream, malformedReply(ec), ec);
      break;
    }
    if (!answer(stream, parser.get(), peer)) break;
    since = waitForNext(connection);
  }
}

bool ConsoleServer::Impl::answer(TimedSocket& stream, const BeastRequest& message, const std::string& peer) {
  bool keepAlive = message.keep_alive();
  HttpReply reply = handled(message, peer, localPort, ctx, keepAlive);
  BeastResponse response = toResponse(std::move(reply), message.version(), keepAlive);
  stream.setDeadline(Clock::now() + limits.write);
  const boost::system::error_code ec = writeResponse(stream, response, message.method() == http::verb::head);
  return !ec && keepAlive;
}

void ConsoleServer::Impl::serveConnection(tcp::socket&& socket) {
  // A socket taken from a non-blocking listener may be non-blocking
  // already; the session's reads and writes need it so.
  boost::system::error_code ec;
  socket.non_blocking(true, ec);
  if (ec) return;
  // Tracked, the socket is gone before stop() may let the io_context go.
  Connection* const connection = admit(std::move(socket));
  if (connection == nullptr) return;
  try {
    std::thread([this, connection] {
      try {
        session(*connection);
      } catch (const std::exception&) {
        // A failed reply ends its connection only.
      }
      leave(*connection);
    }).detach();
  } catch (const std::system_error&) {
    // No thread to spare: this connection is closed unanswered.
    leave(*connection);
  }
}

ConsoleServer::ConsoleServer(AppContext& ctx) : ConsoleServer(ctx, Limits{}) {}

ConsoleServer::ConsoleServer(AppContext& ctx, const Limits& limits) : impl_(std::make_unique<Impl>(ctx, limits)) {}

ConsoleServer::~ConsoleServer() { stop(); }

Error ConsoleServer::listen(const std::string& address, int port) {
  boost::system::error_code ec;
  const asio::ip::address ip = asio::ip::make_address(address, ec);
  if (ec) return Error::of("not an address: " + address);
  const tcp::endpoint endpoint(ip, static_cast<unsigned short>(port));
  tcp::acceptor& acceptor = impl_->acceptor;
  if (acceptor.open(endpoint.protocol(), ec)) return Error::of("cannot open a socket: " + ec.message());
#ifdef _WIN32
  // No other program may bind the console's port while it listens.
  using exclusive = asio::detail::socket_option::boolean<SOL_SOCKET, SO_EXCLUSIVEADDRUSE>;
  (void)acceptor.set_option(exclusive(true), ec);
#endif
  if (acceptor.bind(endpoint, ec) || acceptor.listen(asio::socket_base::max_listen_connections, ec)) {
    acceptor.close();
    return Error::of("cannot listen on " + address + ":" + std::to_string(port) + ": " + ec.message());
  }
  impl_->listening = acceptor.local_endpoint(ec);
  impl_->localPort = impl_->listening.port();
  return Error::none();
}

int ConsoleServer::port() const { return impl_->localPort; }

Error ConsoleServer::serve() {
  Impl& impl = *impl_;
  if (!impl.enterServe()) return Error::none();
  struct Leave {
    Impl& impl;
    ~Leave() { impl.leaveServe(); }
  } leave{impl};
  // Connections are taken without blocking, after a wait of at most half a
  // second: a connection that the wait did not see is taken at the next
  // look, and stop() is seen within that time.
  boost::system::error_code ec;
  impl.acceptor.non_blocking(true, ec);
  if (ec) return Error::of("accepting failed: " + ec.message());
  std::chrono::milliseconds pause{0};
  for (;;) {
    waitForConnection(impl.acceptor.native_handle(), std::chrono::milliseconds(500));
    if (impl.isStopping()) return Error::none();
    tcp::socket socket(impl.io);
    impl.acceptor.accept(socket, ec);
    if (!ec) {
      pause = pause.zero();
      impl.serveConnection(std::move(socket));
      continue;
    }
    switch (acceptFailureOf(ec)) {
      case AcceptFailure::takeNext:
        break;
      case AcceptFailure::endServing:
        return Error::of("accepting failed: " + ec.message());
      case AcceptFailure::pauseThenRetry:
        // The pause keeps the loop from spinning on a listener that stays
        // readable meanwhile.
        pause = nextAcceptPause(pause);
        if (impl.pauseUnlessStopped(pause)) return Error::none();
        break;
    }
  }
}

void ConsoleServer::stop() {
  Impl& impl = *impl_;
  boost::system::error_code ec;
  {
    std::lock_guard<std::mutex> lock(impl.mutex);
    if (impl.stopping) return;
    impl.stopping = true;
    impl.stopped.notify_all();
  }
  // One more connection ends serve()'s wait at once; it then sees that the
  // server stops.
  if (impl.localPort != 0) {
    asio::io_context io;
    tcp::socket wake(io);
    (void)wake.connect(impl.listening, ec);
  }
  std::unique_lock<std::mutex> lock(impl.mutex);
  impl.accepting.wait(lock, [&] { return !impl.inServe; });
  impl.acceptor.close(ec);
  for (Connection& connection : impl.open) Impl::end(connection);
  impl.ended.wait(lock, [&] { return impl.open.empty(); });
}

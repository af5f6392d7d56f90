#include "console/webserv.h"

#include <algorithm>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <map>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "console/beast_adapter.h"
#include "console/connection_wait.h"
#include "console/routes.h"
#include "context/app_context.h"

namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;

struct ConsoleServer::Impl {
  explicit Impl(AppContext& c) : ctx(c), acceptor(io) {}

  AppContext& ctx;
  asio::io_context io;
  tcp::acceptor acceptor;
  int localPort = 0;

  std::mutex mutex;
  std::condition_variable ended;
  std::condition_variable accepting;
  std::condition_variable stopped;  // ends a pause of serve() between failed accepts
  bool inServe = false;
  // Connections being served, owned here: stop() shuts down every socket in
  // it, so one is destroyed only under the lock, as it leaves.
  std::map<tcp::socket*, std::unique_ptr<tcp::socket>> open;
  bool stopping = false;

  void session(tcp::socket& socket);
  tcp::endpoint listening;
  tcp::socket* track(std::unique_ptr<tcp::socket> socket) {
    std::lock_guard<std::mutex> lock(mutex);
    tcp::socket* const key = socket.get();
    open.emplace(key, std::move(socket));
    return key;
  }
  void untrack(tcp::socket* socket) {
    std::lock_guard<std::mutex> lock(mutex);
    open.erase(socket);
    ended.notify_all();
  }
};

void ConsoleServer::Impl::session(tcp::socket& socket) {
  boost::system::error_code ec;
  const tcp::endpoint remote = socket.remote_endpoint(ec);
  const std::string peer = ec ? std::string() : remote.address().to_string() + ":" + std::to_string(remote.port());
  boost::beast::flat_buffer buffer;
  for (;;) {
    http::request_parser<http::string_body> parser;
    parser.header_limit(kRequestHeadLimit);
    parser.body_limit(kRequestBodyLimit);
    try {
      http::read(socket, buffer, parser, ec);
    } catch (const std::length_error&) {
      // Beast holds a field's name and value in 64 KiB and throws for a
      // longer one, within the head limit or not.
      ec = http::error::header_limit;
    }
    if (ec == http::error::end_of_stream || ec == asio::error::eof || ec == asio::error::connection_reset ||
        ec == asio::error::operation_aborted || ec == asio::error::shut_down) {
      break;
    }
    if (ec) {
      // Sent without waiting for the rest of what the client writes.
      http::write(socket, malformedReply(ec), ec);
      break;
    }
    const BeastRequest& message = parser.get();
    bool keepAlive = message.keep_alive();
    HttpReply reply;
    try {
      reply = handleRequest(toRequest(message, peer, localPort), ctx);
    } catch (const std::exception&) {
      // Out of memory, most likely: this request fails, the console goes on.
      reply = HttpReply{500, {}, {}};
      keepAlive = false;
    }
    BeastResponse response = toResponse(std::move(reply), message.version(), keepAlive);
    if (message.method() == http::verb::head) {
      // The head of the same reply, Content-Length included.
      http::response_serializer<http::string_body> serializer(response);
      http::write_header(socket, serializer, ec);
    } else {
      http::write(socket, response, ec);
    }
    if (ec || !keepAlive) break;
  }
  // stop() shuts the open connections down under the lock; closing under it
  // too keeps the two from meeting on one socket.
  std::lock_guard<std::mutex> lock(mutex);
  socket.shutdown(tcp::socket::shutdown_send, ec);
  socket.close(ec);
}

ConsoleServer::ConsoleServer(AppContext& ctx) : impl_(std::make_unique<Impl>(ctx)) {}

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
  {
    std::lock_guard<std::mutex> lock(impl.mutex);
    if (impl.stopping) return Error::none();
    impl.inServe = true;
  }
  struct Leave {
    Impl& impl;
    ~Leave() {
      std::lock_guard<std::mutex> lock(impl.mutex);
      impl.inServe = false;
      impl.accepting.notify_all();
    }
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
    {
      std::lock_guard<std::mutex> lock(impl.mutex);
      if (impl.stopping) return Error::none();
    }
    tcp::socket socket(impl.io);
    impl.acceptor.accept(socket, ec);
    if (ec) {
      // Taken by no one after all, or gone before it was taken: not the end.
      if (ec == asio::error::would_block || ec == asio::error::try_again || ec == asio::error::connection_aborted ||
          ec == asio::error::connection_reset) {
        continue;
      }
      // Only a socket that no longer listens ends the console.
      if (ec == asio::error::bad_descriptor || ec == asio::error::not_socket || ec == asio::error::invalid_argument ||
          ec == asio::error::operation_not_supported) {
        return Error::of("accepting failed: " + ec.message());
      }
      // Descriptors, buffers or memory run out for a while: the waiting
      // connection is taken once they are back. The pause keeps the loop
      // from spinning on a listener that stays readable meanwhile.
      pause =
          std::min(pause == pause.zero() ? std::chrono::milliseconds(100) : pause * 2, std::chrono::milliseconds(1000));
      std::unique_lock<std::mutex> lock(impl.mutex);
      if (impl.stopped.wait_for(lock, pause, [&] { return impl.stopping; })) return Error::none();
      continue;
    }
    pause = pause.zero();
    // A socket taken from a non-blocking listener may be non-blocking too;
    // the session reads and writes with blocking calls.
    socket.non_blocking(false, ec);
    // Untracked, the socket is gone before stop() may let the io_context go.
    tcp::socket* const key = impl.track(std::make_unique<tcp::socket>(std::move(socket)));
    try {
      std::thread([&impl, key] {
        try {
          impl.session(*key);
        } catch (const std::exception&) {
          // A failed reply ends its connection only.
        }
        impl.untrack(key);
      }).detach();
    } catch (const std::system_error&) {
      // No thread to spare: this connection is closed unanswered.
      impl.untrack(key);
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
  for (const auto& [key, s] : impl.open) s->shutdown(tcp::socket::shutdown_both, ec);
  impl.ended.wait(lock, [&] { return impl.open.empty(); });
}

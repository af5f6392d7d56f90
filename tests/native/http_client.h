#pragma once

// A plain HTTP client over a real socket, for the console's server tests:
// it writes exactly the bytes it is given and reads one response.

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <optional>
#include <string>
#include <thread>

namespace testhttp {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;
using Response = http::response<http::string_body>;

class Connection {
 public:
  // From the given local address (another loopback address to test the
  // guard), to 127.0.0.1 at the port; a receive buffer of the given size
  // makes a client that reads slowly fill up soon.
  explicit Connection(int port, const std::string& from = "127.0.0.1", int receiveBuffer = 0) : socket_(io_) {
    socket_.open(tcp::v4());
    if (receiveBuffer > 0) socket_.set_option(asio::socket_base::receive_buffer_size(receiveBuffer));
    socket_.bind(tcp::endpoint(asio::ip::make_address(from), 0));
    socket_.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)));
  }

  // Writes the bytes; false when the server had closed the connection.
  bool write(const std::string& bytes) {
    boost::system::error_code ec;
    asio::write(socket_, asio::buffer(bytes), ec);
    return !ec;
  }
  // The next response; nothing when the connection ended first.
  std::optional<Response> read() {
    http::response_parser<http::string_body> parser;
    parser.body_limit(64u << 20);
    boost::system::error_code ec;
    http::read(socket_, buffer_, parser, ec);
    if (ec) return std::nullopt;
    return parser.release();
  }
  // A response without a body, as a HEAD request gets it.
  bool readHead(http::response_parser<http::empty_body>& parser) {
    boost::system::error_code ec;
    http::read(socket_, buffer_, parser, ec);
    return !ec;
  }
  std::optional<Response> roundTrip(const std::string& bytes) {
    if (!write(bytes)) return std::nullopt;
    return read();
  }
  // Ends this side's writing: the server reads the end of the stream.
  void finishWriting() {
    boost::system::error_code ec;
    socket_.shutdown(tcp::socket::shutdown_send, ec);
  }
  // True when the server closed its side.
  bool closedByServer() {
    char byte;
    boost::system::error_code ec;
    socket_.read_some(asio::buffer(&byte, 1), ec);
    return ec == asio::error::eof || ec == asio::error::connection_reset;
  }
  // Reads what has come, up to `most` bytes, without waiting; false when the
  // server had closed its side.
  bool readSome(std::size_t most, std::size_t* received) {
    std::string bytes(most, '\0');
    boost::system::error_code ec;
    socket_.non_blocking(true, ec);
    const std::size_t n = socket_.read_some(asio::buffer(bytes), ec);
    *received += n;
    const bool closed = ec == asio::error::eof || ec == asio::error::connection_reset;
    socket_.non_blocking(false, ec);
    return !closed;
  }
  // True when the server closes its side within the time; what it sent
  // before is counted in `received`. Polls, so that it works alike on every
  // system a test runs on.
  bool closedWithin(std::chrono::milliseconds limit, std::size_t* received = nullptr) {
    const auto end = std::chrono::steady_clock::now() + limit;
    boost::system::error_code ec;
    socket_.non_blocking(true, ec);
    bool closed = false;
    char bytes[16384];
    for (;;) {
      const std::size_t n = socket_.read_some(asio::buffer(bytes), ec);
      if (received) *received += n;
      if (ec == asio::error::eof || ec == asio::error::connection_reset) {
        closed = true;
        break;
      }
      if (ec && ec != asio::error::would_block && ec != asio::error::try_again) break;
      if (n > 0) continue;
      if (std::chrono::steady_clock::now() >= end) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    socket_.non_blocking(false, ec);
    return closed;
  }

 private:
  asio::io_context io_;
  tcp::socket socket_;
  boost::beast::flat_buffer buffer_;
};

// The key that the console fixture gives the context.
inline const std::string kClientKey = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// A GET as the page sends it, with the key.
inline std::string pageGet(int port, const std::string& target, const std::string& extra = "") {
  return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
         "\r\nX-Requested-With: XMLHttpRequest\r\nX-Zobrin-Key: " + kClientKey + "\r\n" + extra + "\r\n";
}

}  // namespace testhttp

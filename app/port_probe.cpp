#include "app/port_probe.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <vector>

std::optional<int> probeFreeLoopbackPort(std::optional<int> preferred) {
  namespace ip = boost::asio::ip;
  boost::system::error_code ec;
  boost::asio::io_context io;
  if (preferred && *preferred > 0 && *preferred < 65536) {
    // Where the console will listen, and as it will: the port is free when
    // this works.
    ip::tcp::acceptor acceptor(io);
    const ip::tcp::endpoint endpoint(ip::address_v4::loopback(), static_cast<unsigned short>(*preferred));
    if (!acceptor.open(endpoint.protocol(), ec) && !acceptor.bind(endpoint, ec) &&
        !acceptor.listen(boost::asio::socket_base::max_listen_connections, ec)) {
      return preferred;
    }
  }
  ip::tcp::resolver resolver(io);
  const auto results = resolver.resolve("localhost", "0", ec);
  if (ec) return std::nullopt;
  // The console listens on 127.0.0.1, so an IPv4 answer is tried first.
  std::vector<ip::tcp::endpoint> endpoints;
  for (const auto& entry : results) {
    if (entry.endpoint().address().is_v4()) endpoints.push_back(entry.endpoint());
  }
  for (const auto& entry : results) {
    if (!entry.endpoint().address().is_v4()) endpoints.push_back(entry.endpoint());
  }
  for (const ip::tcp::endpoint& endpoint : endpoints) {
    ip::tcp::acceptor acceptor(io);
    if (acceptor.open(endpoint.protocol(), ec)) continue;
    if (acceptor.bind(endpoint, ec)) continue;
    if (acceptor.listen(boost::asio::socket_base::max_listen_connections, ec)) continue;
    const ip::tcp::endpoint bound = acceptor.local_endpoint(ec);
    if (ec || bound.port() == 0) continue;
    return bound.port();
  }
  return std::nullopt;
}

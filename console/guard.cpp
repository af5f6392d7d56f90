#include "console/guard.h"

#include <string>

#include "data/json_reader.h"

namespace {

constexpr const char* kRefusal = "Bad Request";

// "host:port" with the console's port; the host in either accepted name.
bool namesConsole(std::string_view authority, int port) {
  const std::size_t colon = authority.rfind(':');
  if (colon == std::string_view::npos) return false;
  const std::string_view host = authority.substr(0, colon);
  if (authority.substr(colon + 1) != std::to_string(port)) return false;
  return host == "127.0.0.1" || json::equalsIgnoreAsciiCase(host, "localhost");
}

}  // namespace

bool peerIsLoopback(const HttpRequest& request) {
  return std::string_view(request.peer).substr(0, request.peer.find(':')) == "127.0.0.1";
}

bool hostNamesConsole(const HttpRequest& request) {
  const std::string* host = request.header("host");
  return host && namesConsole(*host, request.localPort);
}

bool sentByConsoleOrigin(const HttpRequest& request) {
  if (const std::string* origin = request.header("origin")) {
    const std::string_view text(*origin);
    constexpr std::string_view scheme = "http://";
    if (text.substr(0, scheme.size()) != scheme) return false;
    if (!namesConsole(text.substr(scheme.size()), request.localPort)) return false;
  }
  if (const std::string* site = request.header("sec-fetch-site")) {
    if (json::equalsIgnoreAsciiCase(*site, "cross-site") || json::equalsIgnoreAsciiCase(*site, "same-site")) {
      return false;
    }
  }
  return true;
}

void refuseRequest(HttpReply& reply) {
  reply.status = 403;
  reply.body = kRefusal;
}

bool clientIsLocalHost(HttpReply& reply, const HttpRequest& request) {
  if (peerIsLoopback(request) && hostNamesConsole(request) && sentByConsoleOrigin(request)) return true;
  refuseRequest(reply);
  return false;
}

bool clientIsConsolePage(HttpReply& reply, const HttpRequest& request) {
  if (!clientIsLocalHost(reply, request)) return false;
  const std::string* with = request.header("x-requested-with");
  if (with && *with == "XMLHttpRequest") return true;
  refuseRequest(reply);
  return false;
}

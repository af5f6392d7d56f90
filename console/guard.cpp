/*
 * Decides whether a request may reach its route's handler. admits runs the checks in a fixed
 * order: the peer first (skipped for the developer folder), then the Host and origin headers, and
 * last, by access kind, nothing more, the console key, or the script header together with the key.
 * The helpers read only the request's peer, its lower-cased header names and the port it arrived
 * on.
 */
#include "console/guard.h"

#include <string>

#include "base/ascii.h"
#include "console/console_key.h"

namespace {

constexpr const char* kRefusal = "Bad Request";

// "host:port" with the console's port; the host in either accepted name.
bool namesConsole(std::string_view authority, int port) {
  const std::size_t colon = authority.rfind(':');
  if (colon == std::string_view::npos) return false;
  const std::string_view host = authority.substr(0, colon);
  // The port is compared as text: for port 8080, "localhost:8080" passes, while "localhost:08080"
  // and a bare "localhost" (no colon) do not.
  if (authority.substr(colon + 1) != std::to_string(port)) return false;
  return host == "127.0.0.1" || equalsIgnoringAsciiCase(host, "localhost");
}

}  // namespace

bool peerIsLoopback(const HttpRequest& request) {
  return std::string_view(request.peer).substr(0, request.peer.find(':')) == "127.0.0.1";
}

// A field sent more than once is judged by every copy: whatever else reads
// the head may take another copy than the first.
bool hostNamesConsole(const HttpRequest& request) {
  int hosts = 0;
  for (const auto& [name, value] : request.headers) {
    if (name != "host") continue;
    if (++hosts > 1 || !namesConsole(value, request.localPort)) return false;
  }
  // A request with no Host at all fails as well.
  return hosts == 1;
}

bool sentByConsoleOrigin(const HttpRequest& request) {
  constexpr std::string_view scheme = "http://";
  for (const auto& [name, value] : request.headers) {
    const std::string_view text(value);
    if (name == "origin" &&
        (text.substr(0, scheme.size()) != scheme || !namesConsole(text.substr(scheme.size()), request.localPort))) {
      return false;
    }
    if (name == "sec-fetch-site" &&
        (equalsIgnoringAsciiCase(text, "cross-site") || equalsIgnoringAsciiCase(text, "same-site"))) {
      return false;
    }
  }
  return true;
}

bool admits(Access access, const HttpRequest& request, std::string_view key) {
  if (access != Access::devFolder && !peerIsLoopback(request)) return false;
  if (!hostNamesConsole(request) || !sentByConsoleOrigin(request)) return false;
  switch (access) {
    case Access::staticFile:
    case Access::devFolder:
    case Access::opening:
      return true;
    case Access::report:
      return carriesKey(request, key);
    case Access::page:
      break;
  }
  // Only page access gets here; it needs the exact value "XMLHttpRequest" as well as the key.
  const std::string* with = request.header("x-requested-with");
  return with && *with == "XMLHttpRequest" && carriesKey(request, key);
}

HttpReply refusal() {
  HttpReply reply;
  reply.status = 403;
  reply.body = kRefusal;
  return reply;
}

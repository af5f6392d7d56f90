#pragma once

// Who may use the console. Every web page the user opens runs on this
// machine too, so a loopback peer alone proves nothing: a request must also
// be addressed to the console by name and port (no rebound host name), must
// not be marked by the browser as sent from another site, and the API's
// changing routes must carry a header that only a same-origin script sends
// without a preflight. On top of all that, whatever reads or changes
// anything asks for the console's key (console_key.h), which other programs
// of the machine do not have. Refusals are all alike: 403 and "Bad Request".

#include <string_view>

#include "console/http_message.h"

// The peer's address up to its first ':' is exactly 127.0.0.1.
bool peerIsLoopback(const HttpRequest& request);
// Exactly one Host, 127.0.0.1 or localhost with the port the request
// arrived on.
bool hostNamesConsole(const HttpRequest& request);
// No Origin and no Sec-Fetch-Site marks the request as another site's.
bool sentByConsoleOrigin(const HttpRequest& request);

// What a route asks of a request before its handler runs.
enum class Access {
  // The peer, the host, the origin, X-Requested-With: XMLHttpRequest,
  // which jQuery adds to the page's requests, and the key.
  page,
  // The peer, the host, the origin and the key: the event library sends no
  // script header.
  report,
  // The peer, the host and the origin: the address that the program opens
  // in the browser, whose handler asks for an opening code that it has not
  // been shown before (console/open_route.h).
  opening,
  // The same for the embedded page and its libraries, which the browser
  // loads by itself.
  staticFile,
  // The host and the origin: the developer folder is not behind the peer
  // check.
  devFolder,
};

// `key` is the console's key; an empty one admits no request that asks
// for it.
bool admits(Access access, const HttpRequest& request, std::string_view key);

// The reply to a request that its route does not admit.
HttpReply refusal();

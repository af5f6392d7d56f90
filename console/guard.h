#pragma once

// Who may use the console. Every web page the user opens runs on this
// machine too, so a loopback peer alone proves nothing: a request must also
// be addressed to the console by name and port (no rebound host name), must
// not be marked by the browser as sent from another site, and the API's
// changing routes must carry a header that only a same-origin script sends
// without a preflight. Refusals are all alike: 403 and "Bad Request".

#include "console/http_message.h"

// The peer's address up to its first ':' is exactly 127.0.0.1.
bool peerIsLoopback(const HttpRequest& request);
// Exactly one Host, 127.0.0.1 or localhost with the port the request
// arrived on.
bool hostNamesConsole(const HttpRequest& request);
// No Origin and no Sec-Fetch-Site marks the request as another site's.
bool sentByConsoleOrigin(const HttpRequest& request);

void refuseRequest(HttpReply& reply);

// The console's guard: the peer, the host and the origin. On false the
// refusal has been written and the handler does nothing more.
bool clientIsLocalHost(HttpReply& reply, const HttpRequest& request);

// The guard and, for the routes the page calls, X-Requested-With:
// XMLHttpRequest, which jQuery adds to its requests.
bool clientIsConsolePage(HttpReply& reply, const HttpRequest& request);

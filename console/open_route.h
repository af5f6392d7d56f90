#pragma once

// The address that the program opens in the user's browser.

#include "console/http_message.h"

struct AppContext;

// Admitted only with the right key in its query: hands the key to the
// browser as a cookie and sends it on to the page, so that the key leaves
// the address bar, the history and any bookmark at once.
HttpReply openConsole(const HttpRequest& request, AppContext& ctx);

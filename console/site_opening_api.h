#pragma once

// Opening a site from the page: its plug-ins first, then its address.

#include "console/http_message.h"

struct AppContext;

// Parameter `site`, the site's name as stored. Answers once the address is
// handed to the shell, as the start answers, with the address and whether
// the shell took it: {"Action":"open","Sites":[name],"Done":N,"Failed":N,
// "NotInstalled":N,"Title":"사이트 열기","Message":"...","Url":"...",
// "Opened":true|false}. A site that is not there or has no usable address
// starts nothing and answers with an empty body, as the start's refusals.
HttpReply openSiteRoute(const HttpRequest& request, AppContext& ctx);

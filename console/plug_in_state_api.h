#pragma once

#include "console/http_message.h"

struct AppContext;

// One catalogue entry's programs and services with their states, for the
// page's opened row: {"SiteName":...,"Process":[{"Name","State",
// "MemoryBytes"}],"Service":[{"Name","State"}],"NsService":[...]}, the
// memory only for a running program. The entry is the first whose name is
// `siteName` byte for byte; an empty text when there is none.
HttpReply getTargetState(const HttpRequest& request, AppContext& ctx);

// What the catalogue's running plug-ins use in all:
// {"Running":N,"MemoryBytes":M}.
HttpReply getPlugInUsage(const HttpRequest& request, AppContext& ctx);

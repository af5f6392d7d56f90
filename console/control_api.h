#pragma once

// Stopping and starting plug-ins from the page, the inventories that the
// page compares when it registers a new site.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/http_message.h"

struct AppContext;

// A JSON array of strings, or null for none; nothing when the text is not
// exactly that.
std::optional<std::vector<std::string>> decodeSiteNames(std::string_view text);

HttpReply allStopAndStart(const HttpRequest& request, AppContext& ctx);
HttpReply selectStop(const HttpRequest& request, AppContext& ctx);
HttpReply selectStart(const HttpRequest& request, AppContext& ctx);
// The inventory {"Process":[...],"Service":[...]} with "Protected": the
// names among it that the program never stops or starts, as
// {"Process":[...],"Service":[...]}, which the wizard never proposes.
HttpReply getProcess(const HttpRequest& request, AppContext& ctx);
HttpReply getOldProcess(const HttpRequest& request, AppContext& ctx);
// {"Process":[...],"Service":[...]}: every name that the program never
// stops or starts, for scripts; the page is told those of each entry and
// inventory instead.
HttpReply getProtected(const HttpRequest& request, AppContext& ctx);

#pragma once

// The page and its libraries, served from the executable's own bytes, and
// in the developer web mode from the folder ./www.

#include <map>
#include <string>
#include <string_view>

#include "console/http_message.h"

struct AppContext;

// Extension (".css") to Content-Type, fixed before the server starts.
const std::map<std::string, std::string, std::less<>>& extensionMap();
// The content type for an extension in any letter case; octet-stream when
// it is not in the map.
std::string contentTypeFor(std::string_view extension);

HttpReply indexPage(const HttpRequest& request, AppContext& ctx);
HttpReply jqueryPage(const HttpRequest& request, AppContext& ctx);
HttpReply spectrePage(const HttpRequest& request, AppContext& ctx);
HttpReply spectreExpPage(const HttpRequest& request, AppContext& ctx);
HttpReply spectreIconsPage(const HttpRequest& request, AppContext& ctx);
HttpReply guidePage(const HttpRequest& request, AppContext& ctx);

// Files below ./www by their path: a path ending in '/' means that folder's
// index.html; a missing file, or a path that would leave the folder, is 404.
HttpReply devWebFile(const HttpRequest& request, AppContext& ctx);

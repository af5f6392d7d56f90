#include "console/open_route.h"

#include <string>

#include "context/app_context.h"

namespace {

// The query field of the opening address.
constexpr std::string_view kCodeField = "code";

HttpReply htmlPage(int status, const std::string& body) {
  HttpReply reply;
  reply.status = status;
  reply.setHeader("Content-Type", "text/html; charset=utf-8");
  reply.setHeader("Cache-Control", "no-store");
  reply.body = "<!DOCTYPE html>\n<html lang=\"ko\"><head><meta charset=\"utf-8\">"
               "<meta name=\"referrer\" content=\"no-referrer\"><title>하로비</title></head>\n<body>" +
               body + "</body></html>\n";
  return reply;
}

// The one code of the query; nothing when there is none or more than one.
std::optional<std::string> codeOf(const HttpRequest& request) {
  std::optional<std::string> code;
  int seen = 0;
  for (const auto& [name, value] : decodeFormFields(request.query)) {
    if (name != kCodeField) continue;
    ++seen;
    code = value;
  }
  if (seen != 1) return std::nullopt;
  return code;
}

}  // namespace

HttpReply openConsole(const HttpRequest& request, AppContext& ctx) {
  const std::optional<std::string> code = codeOf(request);
  // The code is taken even when there is no key to hand over.
  if (!code || !ctx.openingCodes.redeem(*code) || ctx.consoleKey.empty()) {
    return htmlPage(403, "<p>" + std::string(kReopenLine) + "</p>");
  }
  // The key is hex digits: nothing in it needs escaping in a script's
  // string. location.replace leaves no history entry for this address.
  return htmlPage(200,
                  "<script>\ntry { window.sessionStorage.setItem('zobrin_key', '" + ctx.consoleKey +
                      "'); } catch (e) {}\nwindow.location.replace('/');\n</script>");
}

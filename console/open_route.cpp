#include "console/open_route.h"

#include "console/console_key.h"
#include "context/app_context.h"

HttpReply openConsole(const HttpRequest&, AppContext& ctx) {
  HttpReply reply;
  reply.status = 303;
  reply.setHeader("Location", "/");
  reply.setHeader("Set-Cookie", keyCookie(ctx.consoleKey));
  // An answer that carries the key is kept by no cache.
  reply.setHeader("Cache-Control", "no-store");
  return reply;
}

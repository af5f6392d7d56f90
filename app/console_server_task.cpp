#include "app/console_server_task.h"

#include <mutex>

#include "app/open_web.h"
#include "console/routes.h"
#include "console/static_web.h"
#include "console/console_server.h"
#include "context/app_context.h"

Error runConsoleServer(AppContext& ctx, const std::string& address, int port) {
  ConsoleServer server(ctx);
  bool openPage = false;
  {
    std::lock_guard<std::mutex> lock(ctx.settingsLock);
    openPage = ctx.settings.BootOpenWeb;
  }
  if (openPage) openAdminPageLater(ctx);
  // The tables are built before the first request, never while serving.
  (void)extensionMap();
  (void)routeTable(ctx.devWebMode);
  if (Error e = server.listen(address, port)) return e;
  return server.serve();
}

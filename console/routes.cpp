#include "console/routes.h"

#include "context/app_context.h"
#include "console/catalogue_api.h"
#include "console/control_api.h"
#include "console/event_api.h"
#include "console/settings_api.h"
#include "console/static_web.h"

namespace {

const Route kApiRoutes[] = {
    {"/newProcess", newProcess},       {"/delProcess", delProcess},
    {"/getProcess", getProcess},       {"/getOldProcess", getOldProcess},
    {"/newTarget", newTarget},         {"/delTarget", delTarget},
    {"/getTargetList", getTargetList}, {"/allStopAndStart", allStopAndStart},
    {"/selectStop", selectStop},       {"/selectStart", selectStart},
    {"/saveConfig", saveConfig},       {"/getConfig", getConfig},
    {"/shutdown", shutdownProc},       {"/getVersion", getVersion},
};

std::vector<Route> buildTable(bool devWebMode) {
  std::vector<Route> table;
  if (devWebMode) {
    table.push_back({"/", devWebFile});
  } else {
    table.insert(table.end(), {{"/", indexPage},
                               {"/index.html", indexPage},
                               {"/jquery.js", jqueryPage},
                               {"/spectre.min.css", spectrePage},
                               {"/spectre-exp.min.css", spectreExpPage},
                               {"/spectre-icons.min.css", spectreIconsPage}});
  }
  table.insert(table.end(), std::begin(kApiRoutes), std::end(kApiRoutes));
  return table;
}

}  // namespace

const std::vector<Route>& routeTable(bool devWebMode) {
  static const std::vector<Route> plain = buildTable(false);
  static const std::vector<Route> devWeb = buildTable(true);
  return devWebMode ? devWeb : plain;
}

HttpReply handleRequest(const HttpRequest& request, AppContext& ctx) {
  const std::vector<Route>& table = routeTable(ctx.devWebMode);
  Handler catchAll = nullptr;
  for (const Route& route : table) {
    if (route.path == request.path) return route.handler(request, ctx);
    if (route.path == "/") catchAll = route.handler;
  }
  return catchAll(request, ctx);
}

/*
 * Maps a request path to a handler and the access check it needs. Two tables are built once, one
 * for the plain mode and one for the developer web mode. Each starts with the guide and the
 * opening address, then the static files or the developer folder, then every API route.
 * handleRequest picks the table by the context's mode, finds the route and lets admits decide,
 * then either runs the handler or answers the refusal.
 */
#include "console/routes.h"

#include "console/activity_api.h"
#include "console/catalogue_api.h"
#include "console/control_api.h"
#include "console/event_api.h"
#include "console/open_route.h"
#include "console/plug_in_state_api.h"
#include "console/settings_api.h"
#include "console/sharing_api.h"
#include "console/site_address_api.h"
#include "console/site_opening_api.h"
#include "console/static_web.h"
#include "console/watch_api.h"
#include "context/app_context.h"

namespace {

// The two report routes serve the event library and need the key but no script header; every other
// route in this array is a page route.
const Route kApiRoutes[] = {
    {"/newProcess", Access::report, newProcess},     {"/delProcess", Access::report, delProcess},
    {"/getProcess", Access::page, getProcess},       {"/getOldProcess", Access::page, getOldProcess},
    {"/newTarget", Access::page, newTarget},         {"/delTarget", Access::page, delTarget},
    {"/getTargetList", Access::page, getTargetList}, {"/allStopAndStart", Access::page, allStopAndStart},
    {"/selectStop", Access::page, selectStop},       {"/selectStart", Access::page, selectStart},
    {"/saveConfig", Access::page, saveConfig},       {"/getConfig", Access::page, getConfig},
    {"/shutdown", Access::page, shutdownProc},       {"/getVersion", Access::page, getVersion},
    {"/getProtected", Access::page, getProtected},   {"/getActivity", Access::page, getActivity},
    {"/getWatch", Access::page, getWatch},           {"/exportTargets", Access::page, exportTargets},
    {"/importTargets", Access::page, importTargets}, {"/getRights", Access::page, getRights},
};

// What the catalogue's plug-ins are doing, for the page.
const Route kStateRoutes[] = {
    {"/getTargetState", Access::page, getTargetState},
    {"/getPlugInUsage", Access::page, getPlugInUsage},
};

// The sites' addresses and the favourites, for the page.
const Route kSiteRoutes[] = {
    {"/setSiteUrl", Access::page, setSiteUrl},
    {"/setFavorite", Access::page, setFavorite},
};

// Opening a site with its plug-ins started first.
const Route kOpeningRoutes[] = {
    {"/openSite", Access::page, openSiteRoute},
};

// Every table gets exactly one "/" route, from one branch or the other; routeFor relies on it as
// the catch-all.
std::vector<Route> buildTable(bool devWebMode) {
  // The guide is the one that the program writes beside itself, also in the
  // developer mode.
  std::vector<Route> table = {{"/guide", Access::staticFile, guidePage}, {"/open", Access::opening, openConsole}};
  if (devWebMode) {
    table.push_back({"/", Access::devFolder, devWebFile});
  } else {
    table.insert(table.end(), {{"/", Access::staticFile, indexPage},
                               {"/index.html", Access::staticFile, indexPage},
                               {"/jquery.js", Access::staticFile, jqueryPage},
                               {"/spectre.min.css", Access::staticFile, spectrePage},
                               {"/spectre-exp.min.css", Access::staticFile, spectreExpPage},
                               {"/spectre-icons.min.css", Access::staticFile, spectreIconsPage}});
  }
  table.insert(table.end(), std::begin(kApiRoutes), std::end(kApiRoutes));
  table.insert(table.end(), std::begin(kStateRoutes), std::end(kStateRoutes));
  table.insert(table.end(), std::begin(kSiteRoutes), std::end(kSiteRoutes));
  table.insert(table.end(), std::begin(kOpeningRoutes), std::end(kOpeningRoutes));
  return table;
}

// An exact match wins as soon as it is seen. Otherwise the "/" route answers, so "/nothing"
// reaches indexPage in the plain mode and devWebFile in the developer mode. Paths are compared as
// received, with no decoding, so "/index%2Ehtml" does not match "/index.html".
const Route& routeFor(std::string_view path, const std::vector<Route>& table) {
  const Route* catchAll = nullptr;
  for (const Route& route : table) {
    if (route.path == path) return route;
    if (route.path == "/") catchAll = &route;
  }
  return *catchAll;
}

}  // namespace

const std::vector<Route>& routeTable(bool devWebMode) {
  // Both tables are built once, on the first call, by function-local statics whose initialisation
  // C++ makes thread-safe.
  static const std::vector<Route> plain = buildTable(false);
  static const std::vector<Route> devWeb = buildTable(true);
  return devWebMode ? devWeb : plain;
}

HttpReply handleRequest(const HttpRequest& request, AppContext& ctx) {
  const Route& route = routeFor(request.path, routeTable(ctx.devWebMode));
  // A refused request gets the refusal without its handler running, so it changes nothing.
  HttpReply reply = admits(route.access, request, ctx.consoleKey) ? route.handler(request, ctx) : refusal();
  // The embedded files go out marked no-cache, and so do their refusals:
  // the browser asks again before it shows a copy it kept, a kept refusal
  // included.
  if (route.access == Access::staticFile) reply.headers.insert(reply.headers.begin(), {"Cache-Control", "no-cache"});
  return reply;
}

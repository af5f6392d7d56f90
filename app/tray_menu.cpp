/*
 * Builds the tray's menu as data. The sites submenu uses `listChildren` instead of fixed children,
 * so `favouriteSiteItems` runs again each time the menu opens. That function copies the favourites
 * from the settings, then holds `catalogueLock` while it collects the catalogue's favourite names
 * in catalogue order, without duplicates. Each of those items starts a task that opens its site.
 */
#include "app/tray_menu.h"

#include <algorithm>
#include <mutex>

#include "app/open_web.h"
#include "context/app_context.h"
#include "control/site_opening.h"

std::vector<TrayMenuItem> trayMenuItems(AppContext& ctx, std::function<void()> exitRoutine) {
  // The port is copied when the menu is built, so a later change to `consolePort` does not reach
  // the first item's handler.
  const int port = ctx.consolePort;
  TrayMenuItem sites{kOpenSiteMenuLabel, false, nullptr};
  // Both this and the handlers keep `ctx` by reference, so the context must outlive the menu.
  sites.listChildren = [&ctx] { return favouriteSiteItems(ctx); };
  return {
      {"바람솔's 하로비", false, [&ctx, port] { openWeb(ctx, guidePageAddress(port)); }},
      {"", true, nullptr},
      {"관리페이지 열기", false, [&ctx] { openAdminPage(ctx); }},
      std::move(sites),
      {"종료", false, std::move(exitRoutine)},
  };
}

std::vector<TrayMenuItem> favouriteSiteItems(AppContext& ctx) {
  // The settings lock alone first: it is taken last, with nothing held.
  const std::vector<std::string> favourites = ctx.settingsCopy().FavoriteSites;
  std::vector<std::string> names;
  {
    std::lock_guard<std::mutex> lock(ctx.catalogueLock);
    for (const oneTarget& entry : catalogueEntries(ctx.catalogue)) {
      const std::string& name = entry.SiteName;
      // Example: with favourites {A, B} and catalogue entries A, C, A, B, the names come out as A,
      // B.
      if (std::find(favourites.begin(), favourites.end(), name) == favourites.end()) continue;
      if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    }
  }
  std::vector<TrayMenuItem> items;
  for (const std::string& name : names) {
    // Off the tray's thread: the opening waits for the plug-ins, and the
    // menu must keep answering meanwhile.
    items.push_back({name, false, [&ctx, name] { ctx.startTask([&ctx, name] { openSite(ctx, name); }); }});
  }
  // A disabled hint keeps the submenu from being empty.
  if (items.empty()) {
    TrayMenuItem none{kNoFavouritesLabel, false, nullptr};
    none.enabled = false;
    items.push_back(std::move(none));
  }
  return items;
}

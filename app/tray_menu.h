#pragma once

// The tray icon's menu, as data: the tray shows it and runs a chosen item's
// handler on its own thread.

#include <functional>
#include <string>
#include <vector>

struct AppContext;

constexpr const char* kTrayTooltip = "하로비";
constexpr const char* kOpenSiteMenuLabel = "사이트 열기";
constexpr const char* kNoFavouritesLabel = "관리 페이지에서 ☆를 눌러 즐겨찾기를 추가하십시오";

struct TrayMenuItem {
  std::string label;
  bool separator = false;
  std::function<void()> handler;
  // A submenu's items; `listChildren`, when set, lists them anew each time
  // the menu opens, so that it shows the settings of that moment.
  std::vector<TrayMenuItem> children;
  bool enabled = true;
  std::function<std::vector<TrayMenuItem>()> listChildren;
};

// Home page, separator, administration page, the submenu of favourite
// sites, exit. `exitRoutine` ends the process.
std::vector<TrayMenuItem> trayMenuItems(AppContext& ctx, std::function<void()> exitRoutine);

// The favourite sites that the catalogue holds, in the catalogue's order,
// each opening its site (plug-ins first) on a task of its own; with none,
// one disabled line that says how to add them.
std::vector<TrayMenuItem> favouriteSiteItems(AppContext& ctx);

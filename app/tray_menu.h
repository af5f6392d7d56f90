#pragma once

// The tray icon's menu, as data: the tray shows it and runs a chosen item's
// handler on its own thread.

#include <functional>
#include <string>
#include <vector>

struct AppContext;

constexpr const char* kTrayTooltip = "하로비";

struct TrayMenuItem {
  std::string label;
  bool separator = false;
  std::function<void()> handler;
};

// Home page, separator, administration page, exit. `exitRoutine` ends the
// process.
std::vector<TrayMenuItem> trayMenuItems(AppContext& ctx, std::function<void()> exitRoutine);

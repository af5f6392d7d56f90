#include "app/tray_menu.h"

#include "app/open_web.h"
#include "context/app_context.h"

std::vector<TrayMenuItem> trayMenuItems(AppContext& ctx, std::function<void()> exitRoutine) {
  const int port = ctx.consolePort;
  return {
      {"바람솔's 하로비", false, [&ctx, port] { openWeb(ctx, guidePageAddress(port)); }},
      {"", true, nullptr},
      {"관리페이지 열기", false, [&ctx] { openAdminPage(ctx); }},
      {"종료", false, std::move(exitRoutine)},
  };
}

#include "console/settings_api.h"

#include <mutex>
#include <thread>

#include "context/app_context.h"
#include "data/file_system.h"

HttpReply saveConfig(const HttpRequest& request, AppContext& ctx) {
  HttpReply reply;
  const std::string cfgjson = request.param("cfgjson");
  const StrictConfig decoded = decodeConfigStrict(cfgjson);
  if (!decoded.accepted) return reply;

  bool wasOn = false;
  {
    std::lock_guard<std::mutex> lock(ctx.settingsLock);
    wasOn = ctx.settings.BootRun;
    ctx.settings = decoded.value;
    // The text as the page sent it; a failed write leaves the old file.
    (void)ctx.fs.replaceFile(kConfigFileName, cfgjson, false);
  }
  // Outside the lock: the notices take it themselves.
  if (decoded.value.BootRun != wasOn && ctx.bootRunChanged) ctx.bootRunChanged(decoded.value.BootRun);
  return reply;
}

HttpReply getConfig(const HttpRequest&, AppContext& ctx) {
  HttpReply reply;
  std::lock_guard<std::mutex> lock(ctx.settingsLock);
  reply.body = encodeConfig(ctx.settings);
  return reply;
}

HttpReply shutdownProc(const HttpRequest&, AppContext& ctx) {
  HttpReply reply;
  ctx.startTask([&ctx] {
    std::this_thread::sleep_for(ctx.exitDelay);
    if (ctx.exitProgram) ctx.exitProgram();
  });
  return reply;
}

HttpReply getVersion(const HttpRequest&, AppContext&) {
  HttpReply reply;
  reply.body = kVersionText;
  return reply;
}

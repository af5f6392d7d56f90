#include "console/settings_api.h"

#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "context/activity.h"
#include "context/app_context.h"
#include "data/file_system.h"
#include "data/json_writer.h"

namespace {

// A setting as the activity names its new value.
std::string valueText(bool on) { return on ? "켬" : "끔"; }
template <std::uint32_t Max>
std::string valueText(const json::Bounded<Max>& minutes) {
  return minutes.value == 0 ? "끔" : std::to_string(minutes.value) + "분";
}

struct RightsReply {
  bool FolderOpen = false;
  bool StartUpAdminsOnly = false;

  template <class Self, class Visitor>
  static void fields(Self& r, Visitor&& v) {
    v("FolderOpen", r.FolderOpen);
    v("StartUpAdminsOnly", r.StartUpAdminsOnly);
  }
};

}  // namespace

std::vector<activity::SettingChange> settingChanges(const zobrinConfig& before, const zobrinConfig& after) {
  std::vector<std::string> old;
  zobrinConfig::fields(before, [&](const char*, const auto& value) { old.push_back(valueText(value)); });
  std::vector<activity::SettingChange> changes;
  std::size_t i = 0;
  zobrinConfig::fields(after, [&](const char* name, const auto& value) {
    std::string now = valueText(value);
    if (old[i++] != now) changes.push_back({name, std::move(now)});
  });
  return changes;
}

HttpReply saveConfig(const HttpRequest& request, AppContext& ctx) {
  HttpReply reply;
  const std::string cfgjson = request.param("cfgjson");
  const StrictConfig decoded = decodeConfigStrict(cfgjson);
  if (!decoded.accepted) return reply;
  // Start at logon from a folder that programs without administrator
  // rights can change would run whatever they put there, elevated, at every
  // logon: refused, and nothing of the request is taken.
  if (decoded.value.BootRun && !ctx.openFolderItems.empty()) {
    reply.status = 409;
    reply.body = kOpenFolderBootRunText;
    return reply;
  }

  zobrinConfig before;
  {
    std::lock_guard<std::mutex> lock(ctx.settingsLock);
    before = ctx.settings;
    ctx.settings = decoded.value;
    // The file holds what memory holds, as the writer writes it: keys the
    // page sent that no setting has are not kept. A failed write leaves the
    // old file.
    (void)ctx.fs.replaceFile(kConfigFileName, encodeConfig(ctx.settings), false);
  }
  if (std::vector<activity::SettingChange> changes = settingChanges(before, decoded.value); !changes.empty()) {
    ctx.activity.record(activityEventOf(activity::SettingsChanged{std::move(changes)}));
  }
  // Outside the lock: the notices take it themselves.
  if (decoded.value.BootRun != before.BootRun && ctx.bootRunChanged) ctx.bootRunChanged(decoded.value.BootRun);
  return reply;
}

HttpReply getConfig(const HttpRequest&, AppContext& ctx) {
  HttpReply reply;
  std::lock_guard<std::mutex> lock(ctx.settingsLock);
  reply.body = encodeConfig(ctx.settings);
  return reply;
}

HttpReply getRights(const HttpRequest&, AppContext& ctx) {
  HttpReply reply;
  reply.setHeader("Content-Type", "application/json; charset=utf-8");
  reply.body = json::encode(RightsReply{!ctx.openFolderItems.empty(), ctx.runsAsAnotherUser});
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

#include "console/settings_api.h"

#include <algorithm>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "console/edit_reply.h"
#include "context/activity.h"
#include "context/app_context.h"
#include "data/catalogue.h"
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

// The favourites are no setting of the page's form: a change of them is no
// settings change.
template <class Value>
constexpr bool isSwitchOrTime = !std::is_same_v<Value, std::vector<std::string>>;

}  // namespace

std::vector<activity::SettingChange> settingChanges(const zobrinConfig& before, const zobrinConfig& after) {
  std::vector<std::string> old;
  zobrinConfig::fields(before, [&](const char*, const auto& value) {
    if constexpr (isSwitchOrTime<std::decay_t<decltype(value)>>) old.push_back(valueText(value));
  });
  std::vector<activity::SettingChange> changes;
  std::size_t i = 0;
  zobrinConfig::fields(after, [&](const char* name, const auto& value) {
    if constexpr (isSwitchOrTime<std::decay_t<decltype(value)>>) {
      std::string now = valueText(value);
      if (old[i++] != now) changes.push_back({name, std::move(now)});
    }
  });
  return changes;
}

HttpReply saveConfig(const HttpRequest& request, AppContext& ctx) {
  HttpReply reply;
  const std::string cfgjson = request.param("cfgjson");
  StrictConfig decoded = decodeConfigStrict(cfgjson);
  if (!decoded.accepted) return reply;
  // The page's settings form says nothing of the favourites, which the
  // page's stars keep: a text without them leaves them as they are.
  const bool keepFavorites = !namesFavoriteSites(cfgjson);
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
    if (keepFavorites) decoded.value.FavoriteSites = before.FavoriteSites;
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

HttpReply setFavorite(const HttpRequest& request, AppContext& ctx) {
  HttpReply reply;
  const std::string site = request.param("site");
  const std::string on = request.param("on");
  if (on != "1" && on != "0") {
    reply.body = notTaken("즐겨찾기를 켤지 끌지 알 수 없습니다.");
    return reply;
  }
  if (on == "1") {
    // Only a catalogued site is marked; the name stays as the catalogue
    // stores it. The catalogue lock comes before the settings lock.
    bool known = false;
    {
      std::lock_guard<std::mutex> lock(ctx.catalogueLock);
      const std::span<const oneTarget> entries = catalogueEntries(ctx.catalogue);
      known = std::any_of(entries.begin(), entries.end(), [&](const oneTarget& e) { return e.SiteName == site; });
    }
    if (!known) {
      reply.body = notTaken("사이트 목록에 없는 사이트입니다.");
      return reply;
    }
  }
  std::lock_guard<std::mutex> lock(ctx.settingsLock);
  std::vector<std::string>& favorites = ctx.settings.FavoriteSites;
  const auto found = std::find(favorites.begin(), favorites.end(), site);
  if (on == "1") {
    if (found != favorites.end()) return reply;
    if (favorites.size() >= kMostFavoriteSites) {
      reply.body = notTaken("즐겨찾기는 " + std::to_string(kMostFavoriteSites) + "개까지입니다.");
      return reply;
    }
    favorites.push_back(site);
  } else {
    if (found == favorites.end()) return reply;
    favorites.erase(found);
  }
  // A failed write keeps the change in memory, where the next save of the
  // settings carries it.
  if (Error e = ctx.fs.replaceFile(kConfigFileName, encodeConfig(ctx.settings), false)) {
    reply.body = takenNotSaved(e.text());
  }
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

#include "console/catalogue_api.h"

#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/nfc.h"
#include "console/catalogue_save.h"
#include "console/edit_reply.h"
#include "console/memory_release.h"
#include "console/site_address_api.h"
#include "context/activity.h"
#include "context/app_context.h"
#include "control/entry_rules.h"
#include "control/inventory.h"
#include "control/plug_in_control.h"
#include "control/protected_names.h"
#include "data/json_writer.h"
#include "data/site_match.h"
#include "data/site_url.h"

std::vector<oneTargetCnt> countPresent(std::span<const oneTarget> entries, const std::vector<Win32_Process>& processes,
                                       const std::vector<Win32_Service>& services) {
  const NameSet running = runningNames(processes);
  const NameSet stoppable = serviceNames(services, true);
  const NameSet refusing = serviceNames(services, false);

  auto present = [](const auto& items, const NameSet& names) {
    std::int64_t n = 0;
    for (const auto& item : listItems(items)) n += names.count(item.Name) ? 1 : 0;
    return n;
  };
  std::vector<oneTargetCnt> counts(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    counts[i].Process = present(entries[i].Process, running);
    counts[i].Service = present(entries[i].Service, stoppable);
    counts[i].NsService = present(entries[i].NsService, refusing);
    counts[i].Protected = protectedNamesOf(entries[i]);
  }
  return counts;
}

namespace {

// What a removal answers when the catalogue was not saved.
struct NotSavedReply {
  bool Saved = false;
  std::string Error;

  template <class Self, class Visitor>
  static void fields(Self& r, Visitor&& v) {
    v("Saved", r.Saved);
    v("Error", r.Error);
  }
};

// Why a name that holds, or is held by, a catalogued one is not taken: a
// window's title that shows the longer shows both, and the shorter could
// never be told apart. The texts name the other site and need no particle
// that would follow its last letter.
std::string overlapReason(std::string_view name, std::string_view other) {
  const std::string shownOther(trimmedSiteName(other));
  const std::string mine = utf8::toNfc(name), theirs = utf8::toNfc(shownOther);
  const char* const advice = " 창 제목에서 두 사이트를 구별할 수 없으니 다른 이름을 쓰십시오.";
  if (mine == theirs) return "같은 이름의 사이트가 이미 있습니다: \"" + shownOther + "\". 다른 이름을 쓰십시오.";
  if (theirs.find(mine) != std::string::npos) {
    return "이미 있는 사이트 \"" + shownOther + "\"의 이름 안에 이 이름이 들어 있습니다." + advice;
  }
  return "이 이름 안에 이미 있는 사이트 \"" + shownOther + "\"의 이름이 들어 있습니다." + advice;
}

}  // namespace

HttpReply newTarget(const HttpRequest& request, AppContext& ctx) {
  HttpReply reply;
  const std::string target = request.param("target");

  std::lock_guard<std::mutex> lock(ctx.catalogueLock);
  DecodedEntry entry = decodeEntryStrict(target);
  if (!entry.accepted) {
    reply.body = notTaken("사이트 항목을 읽을 수 없습니다.");
    return reply;
  }
  if (isBlankSiteName(entry.value.SiteName)) {
    reply.body = notTaken("사이트 이름이 비어 있습니다.");
    return reply;
  }
  // Typed by hand, a name often brings blanks along; it is kept without
  // them, so that it is matched as it is shown.
  entry.value.SiteName = std::string(trimmedSiteName(entry.value.SiteName));
  if (const std::optional<std::string> other = overlappingSiteName(catalogueEntries(ctx.catalogue), entry.value.SiteName)) {
    reply.body = notTaken(overlapReason(entry.value.SiteName, *other));
    return reply;
  }
  // The address asked next to the name, where the page gives one.
  if (const std::string url(trimmedSiteUrl(request.param("siteUrl"))); !url.empty()) entry.value.SiteUrl = url;
  if (const std::optional<std::string> refused = entryRefusal(entry.value)) {
    reply.body = notTaken(*refused);
    return reply;
  }
  if (!ctx.catalogue.Targets) ctx.catalogue.Targets.emplace();
  ctx.activity.record(activityEvent(cause::siteAdded, {entry.value.SiteName}));
  ctx.catalogue.Targets->push_back(std::move(entry.value));
  if (Error e = saveCatalogue(ctx)) reply.body = takenNotSaved(e.text());
  return reply;
}

HttpReply delTarget(const HttpRequest& request, AppContext& ctx) {
  HttpReply reply;
  const std::string siteName = request.param("siteName");

  std::lock_guard<std::mutex> lock(ctx.catalogueLock);
  if (ctx.catalogue.Targets) {
    auto& targets = *ctx.catalogue.Targets;
    for (auto it = targets.begin(); it != targets.end(); ++it) {
      if (it->SiteName == siteName) {
        targets.erase(it);
        ctx.activity.record(activityEvent(cause::siteDeleted, {siteName}));
        break;
      }
    }
  }
  if (Error e = saveCatalogue(ctx)) reply.body = json::encode(NotSavedReply{false, e.text()});
  return reply;
}

HttpReply getTargetList(const HttpRequest&, AppContext& ctx) {
  HttpReply reply;
  {
    std::lock_guard<std::mutex> lock(ctx.catalogueLock);
    // A failed query counts as an empty inventory.
    const WmiResult<Win32_Process> processes = getCurrProcess(ctx.wmi);
    const WmiResult<Win32_Service> services = getCurrService(ctx.wmi);
    targetList list{ctx.catalogue.Targets,
                    countPresent(catalogueEntries(ctx.catalogue), processes.list, services.list)};
    offerDefaultUrls(catalogueEntries(ctx.catalogue), list.Count);
    reply.body = json::encode(list);
  }
  releaseFreeMemory();
  return reply;
}

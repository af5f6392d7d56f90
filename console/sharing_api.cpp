#include "console/sharing_api.h"

#include <charconv>
#include <mutex>
#include <set>
#include <string>

#include "console/control_api.h"
#include "context/activity.h"
#include "context/app_context.h"
#include "control/process_ctrl.h"
#include "data/catalogue.h"

namespace {

// The positions of the entries that a problem lies in: its place begins
// Targets[N].
std::set<std::size_t> entriesWithProblems(const json::DecodeReport& report) {
  constexpr std::string_view prefix = "Targets[";
  std::set<std::size_t> positions;
  for (const json::Problem& problem : report.problems) {
    const std::string_view place = problem.place;
    if (!place.starts_with(prefix)) continue;
    std::size_t at = 0;
    const char* begin = place.data() + prefix.size();
    const auto [end, error] = std::from_chars(begin, place.data() + place.size(), at);
    if (error == std::errc() && end != place.data() + place.size() && *end == ']') positions.insert(at);
  }
  return positions;
}

std::string countsJson(const ImportCounts& counts) {
  std::string body = "{\"Added\":" + std::to_string(counts.Added) + ",\"Skipped\":" + std::to_string(counts.Skipped) +
                     ",\"Rejected\":" + std::to_string(counts.Rejected);
  if (counts.Invalid) body += ",\"Invalid\":true";
  return body + "}";
}

}  // namespace

ImportCounts importEntries(targetData& catalogue, std::string_view text) {
  ImportCounts counts;
  DecodedCatalogue decoded = decodeCatalogue(text);
  // A text of another shape binds no list: it is no catalogue.
  if (!decoded.report.syntaxOk || !decoded.catalogue.Targets) {
    counts.Invalid = true;
    return counts;
  }
  for (const json::Problem& problem : decoded.report.problems) {
    if (problem.place.empty() || problem.place == "Targets") {
      counts.Invalid = true;
      return counts;
    }
  }

  const std::set<std::size_t> faulty = entriesWithProblems(decoded.report);
  std::set<std::string> names;
  for (const oneTarget& entry : listItems(catalogue.Targets)) names.insert(entry.SiteName);
  std::vector<oneTarget>& incoming = *decoded.catalogue.Targets;
  for (std::size_t i = 0; i < incoming.size(); ++i) {
    if (faulty.count(i) || incoming[i].SiteName.empty()) {
      ++counts.Rejected;
    } else if (!names.insert(incoming[i].SiteName).second) {
      ++counts.Skipped;
    } else {
      if (!catalogue.Targets) catalogue.Targets.emplace();
      catalogue.Targets->push_back(std::move(incoming[i]));
      ++counts.Added;
    }
  }
  return counts;
}

HttpReply exportTargets(const HttpRequest& request, AppContext& ctx) {
  HttpReply reply;
  const std::optional<std::vector<std::string>> names = decodeSiteNames(request.param("siteNames"));
  if (!names) {
    reply.status = 400;
    reply.body = "siteNames is not a list of names";
    return reply;
  }
  targetData chosen;
  {
    std::lock_guard<std::mutex> lock(ctx.catalogueLock);
    chosen.Targets = entriesOfSites(ctx.catalogue, *names);
  }
  reply.body = encodeCatalogue(chosen);
  reply.setHeader("Content-Type", "application/json; charset=utf-8");
  reply.setHeader("Content-Disposition", std::string("attachment; filename=\"") + kExportFileName + "\"");
  return reply;
}

HttpReply importTargets(const HttpRequest& request, AppContext& ctx) {
  HttpReply reply;
  const std::string text = request.param("targets");
  ImportCounts counts;
  std::vector<std::string> added;
  {
    std::lock_guard<std::mutex> lock(ctx.catalogueLock);
    const std::size_t before = listItems(ctx.catalogue.Targets).size();
    counts = importEntries(ctx.catalogue, text);
    if (counts.Added > 0) {
      const std::span<const oneTarget> entries = listItems(ctx.catalogue.Targets);
      for (std::size_t i = before; i < entries.size(); ++i) added.push_back(entries[i].SiteName);
      // A failed save keeps the entries in memory; the next save carries them.
      (void)ctx.catalogueFile.saveTargetData(ctx.catalogue);
    }
  }
  if (counts.Added > 0 || counts.Skipped > 0 || counts.Rejected > 0) {
    ctx.activity.record(activityEvent(cause::sitesImported, added,
                                      std::string(cause::sitesImported) + ": " + std::to_string(counts.Added) +
                                          "개 추가, 이미 있음 " + std::to_string(counts.Skipped) + ", 읽을 수 없음 " +
                                          std::to_string(counts.Rejected)));
  }
  reply.body = countsJson(counts);
  return reply;
}

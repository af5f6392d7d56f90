#include "console/sharing_api.h"

#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "console/catalogue_api.h"
#include "console/control_api.h"
#include "context/activity.h"
#include "context/app_context.h"
#include "control/process_ctrl.h"
#include "data/catalogue.h"

namespace {

// A problem lies in an entry when its path runs through the list's element:
// the root's one bound member (Targets, in whatever letter case the text
// spells it), then the element's index.
std::optional<std::size_t> entryOf(const json::Problem& problem) {
  if (problem.path.size() < 2) return std::nullopt;
  return problem.path[1].index;
}

std::string countsJson(const ImportCounts& counts, const Error& saved) {
  std::string body = "{\"Added\":" + std::to_string(counts.Added) + ",\"Skipped\":" + std::to_string(counts.Skipped) +
                     ",\"Rejected\":" + std::to_string(counts.Rejected);
  if (counts.OverLimit > 0) {
    body += ",\"OverLimit\":" + std::to_string(counts.OverLimit) + ",\"Limit\":" + std::to_string(kImportLimit);
  }
  if (counts.Invalid) body += ",\"Invalid\":true";
  if (saved) body += "," + notSavedFields(saved);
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
  // A problem with the root or with the list itself, not with one of its
  // entries: no catalogue either.
  std::set<std::size_t> faulty;
  for (const json::Problem& problem : decoded.report.problems) {
    const std::optional<std::size_t> entry = entryOf(problem);
    if (!entry) {
      counts.Invalid = true;
      return counts;
    }
    faulty.insert(*entry);
  }

  std::set<std::string> names;
  for (const oneTarget& entry : listItems(catalogue.Targets)) names.insert(entry.SiteName);
  std::vector<oneTarget>& incoming = *decoded.catalogue.Targets;
  for (std::size_t i = 0; i < incoming.size(); ++i) {
    if (faulty.count(i) || isBlankSiteName(incoming[i].SiteName)) {
      ++counts.Rejected;
    } else if (names.count(incoming[i].SiteName)) {
      ++counts.Skipped;
    } else if (counts.Added >= kImportLimit) {
      ++counts.OverLimit;
    } else {
      names.insert(incoming[i].SiteName);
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
  Error saved;
  {
    std::lock_guard<std::mutex> lock(ctx.catalogueLock);
    const std::size_t before = listItems(ctx.catalogue.Targets).size();
    counts = importEntries(ctx.catalogue, text);
    if (counts.Added > 0) {
      const std::span<const oneTarget> entries = listItems(ctx.catalogue.Targets);
      for (std::size_t i = before; i < entries.size(); ++i) added.push_back(entries[i].SiteName);
      saved = saveCatalogue(ctx);
    }
  }
  if (counts.Added > 0 || counts.Skipped > 0 || counts.Rejected > 0) {
    ctx.activity.record(activityEvent(cause::sitesImported, added,
                                      std::string(cause::sitesImported) + ": " + std::to_string(counts.Added) +
                                          "개 추가, 이미 있음 " + std::to_string(counts.Skipped) + ", 읽을 수 없음 " +
                                          std::to_string(counts.Rejected) +
                                          (counts.OverLimit > 0 ? ", 한도 초과 " + std::to_string(counts.OverLimit) : "")));
  }
  reply.body = countsJson(counts, saved);
  return reply;
}

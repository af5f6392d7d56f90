#include "console/sharing_api.h"

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "base/nfc.h"
#include "console/catalogue_api.h"
#include "console/control_api.h"
#include "context/activity.h"
#include "context/app_context.h"
#include "control/entry_rules.h"
#include "control/process_ctrl.h"
#include "data/catalogue.h"
#include "data/json_writer.h"

namespace {

// The counts and, after them, the fields of `more` (each led by a comma).
std::string countsJson(const ImportCounts& counts, const Error& saved, const std::string& more = {}) {
  std::string body = "{\"Added\":" + std::to_string(counts.Added) + ",\"Skipped\":" + std::to_string(counts.Skipped) +
                     ",\"Rejected\":" + std::to_string(counts.Rejected);
  if (counts.OverLimit > 0) {
    body += ",\"OverLimit\":" + std::to_string(counts.OverLimit) + ",\"Limit\":" + std::to_string(kImportLimit);
  }
  if (counts.Refused > 0) body += ",\"Refused\":" + std::to_string(counts.Refused);
  if (counts.Invalid) body += ",\"Invalid\":true";
  if (saved) body += "," + notSavedFields(saved);
  return body + more + "}";
}

}  // namespace

ImportPlan planImport(const targetData& catalogue, const ImportOffer& offer) {
  ImportPlan plan;
  ImportCounts& counts = plan.counts;
  if (offer.invalid) {
    counts.Invalid = true;
    return plan;
  }
  counts.Rejected = offer.rejected;
  counts.Skipped = offer.repeated;
  // The offer's names differ from one another: only the catalogue's can repeat them.
  std::unordered_set<std::string> names;
  for (const oneTarget& entry : listItems(catalogue.Targets)) names.insert(utf8::toNfc(entry.SiteName));
  for (std::size_t i = 0; i < offer.entries.size(); ++i) {
    if (std::optional<std::string> reason = entryRefusal(offer.entries[i])) {
      ++counts.Refused;
      plan.refused.push_back({i, std::move(*reason)});
    } else if (names.count(utf8::toNfc(offer.entries[i].SiteName))) {
      ++counts.Skipped;
    } else if (counts.Added >= kImportLimit) {
      ++counts.OverLimit;
    } else {
      plan.added.push_back(i);
      ++counts.Added;
    }
  }
  for (const std::string& name : offer.laterNames) {
    if (names.count(utf8::toNfc(name))) {
      ++counts.Skipped;
    } else {
      ++counts.OverLimit;
    }
  }
  return plan;
}

namespace {

void addPlanned(targetData& catalogue, ImportOffer& offer, const ImportPlan& plan) {
  if (plan.added.empty()) return;
  if (!catalogue.Targets) catalogue.Targets.emplace();
  for (const std::size_t i : plan.added) catalogue.Targets->push_back(std::move(offer.entries[i]));
}

}  // namespace

ImportCounts importEntries(targetData& catalogue, std::string_view text) {
  ImportOffer offer = readImport(text, kImportRead);
  const ImportPlan plan = planImport(catalogue, offer);
  addPlanned(catalogue, offer, plan);
  return plan.counts;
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
  const bool preview = request.param("preview") == "1";
  // Read before the lock: the text can be large, and the catalogue waits for nothing of it.
  ImportOffer offer = readImport(request.param("targets"), kImportRead);
  ImportPlan plan;
  std::vector<std::string> added;
  Error saved;
  {
    std::lock_guard<std::mutex> lock(ctx.catalogueLock);
    plan = planImport(ctx.catalogue, offer);
    if (!preview && !plan.added.empty()) {
      for (const std::size_t i : plan.added) added.push_back(offer.entries[i].SiteName);
      addPlanned(ctx.catalogue, offer, plan);
      saved = saveCatalogue(ctx);
    }
  }
  const ImportCounts& counts = plan.counts;
  if (preview) {
    // The offer is this request's own: its entries are written without the lock.
    std::string entries = ",\"Entries\":[";
    std::string programs = ",\"Programs\":[";
    for (std::size_t k = 0; k < plan.added.size(); ++k) {
      if (k > 0) entries += ',', programs += ',';
      const oneTarget& entry = offer.entries[plan.added[k]];
      entries += encodeEntry(entry);
      programs += '[';
      bool first = true;
      for (const Win32_Process& p : listItems(entry.Process)) {
        if (!first) programs += ',';
        first = false;
        const std::string file = programFileOf(p.CommandLine);
        programs += "{\"File\":";
        json::writeString(programs, file);
        programs +=
            std::string(",\"Outside\":") + (!file.empty() && isOutsideProtectedFolders(file) ? "true" : "false") + "}";
      }
      programs += ']';
    }
    std::string refused = ",\"RefusedEntries\":[";
    for (std::size_t k = 0; k < plan.refused.size(); ++k) {
      if (k > 0) refused += ',';
      refused += "{\"SiteName\":";
      json::writeString(refused, offer.entries[plan.refused[k].index].SiteName);
      refused += ",\"Reason\":";
      json::writeString(refused, plan.refused[k].reason);
      refused += '}';
    }
    reply.body = countsJson(counts, Error::none(), entries + "]" + programs + "]" + refused + "]");
    return reply;
  }
  if (counts.Added > 0 || counts.Skipped > 0 || counts.Rejected > 0 || counts.Refused > 0) {
    ctx.activity.record(activityEventOf(
        activity::SitesImported{counts.Added, counts.Skipped, counts.Rejected, counts.Refused, counts.OverLimit},
        added));
  }
  reply.body = countsJson(counts, saved);
  return reply;
}

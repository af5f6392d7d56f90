/*
 * Exports chosen catalogue entries and imports entries from such a text, with a preview that
 * changes nothing. planImport decides for each offered entry whether it is refused, already
 * catalogued, over the import limit or added, and finds name overlaps among the added entries;
 * addPlanned then moves those entries into the catalogue. importTargets plans, adds and saves
 * under the catalogue lock, but reads the text and builds the answer outside it.
 */
#include "console/sharing_api.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "base/nfc.h"
#include "console/catalogue_save.h"
#include "context/activity.h"
#include "context/app_context.h"
#include "control/entry_rules.h"
#include "control/plug_in_control.h"
#include "data/catalogue.h"
#include "data/json_writer.h"
#include "data/site_match.h"
#include "data/site_names.h"

namespace {

// The program file that an import's process item runs.
struct ProgramFile {
  std::string File;
  bool Outside = false;

  template <class Self, class Visitor>
  static void fields(Self& r, Visitor&& v) {
    v("File", r.File);
    v("Outside", r.Outside);
  }
};

struct OverlappingSite {
  std::string SiteName;
  std::string Other;

  template <class Self, class Visitor>
  static void fields(Self& r, Visitor&& v) {
    v("SiteName", r.SiteName);
    v("Other", r.Other);
  }
};

struct RefusedSite {
  std::string SiteName;
  std::string Reason;

  template <class Self, class Visitor>
  static void fields(Self& r, Visitor&& v) {
    v("SiteName", r.SiteName);
    v("Reason", r.Reason);
  }
};

// An import's answer: the counts, those that only some imports have, the
// failed save, and with a preview what it would add and what it refuses.
struct ImportReply {
  std::int64_t Added = 0;
  std::int64_t Skipped = 0;
  std::int64_t Rejected = 0;
  // Each Omittable is left out of the JSON unless set: OverLimit and Limit only appear together,
  // and the four lists only in a preview.
  json::Omittable<std::int64_t> OverLimit;
  json::Omittable<std::int64_t> Limit;
  json::Omittable<std::int64_t> Refused;
  json::Omittable<bool> Invalid;
  json::Omittable<bool> Saved;
  json::Omittable<std::string> Error;
  json::Omittable<std::vector<oneTarget>> Entries;
  json::Omittable<std::vector<std::vector<ProgramFile>>> Programs;
  json::Omittable<std::vector<RefusedSite>> RefusedEntries;
  json::Omittable<std::vector<OverlappingSite>> Overlaps;

  template <class Self, class Visitor>
  static void fields(Self& r, Visitor&& v) {
    v("Added", r.Added);
    v("Skipped", r.Skipped);
    v("Rejected", r.Rejected);
    v("OverLimit", r.OverLimit);
    v("Limit", r.Limit);
    v("Refused", r.Refused);
    v("Invalid", r.Invalid);
    v("Saved", r.Saved);
    v("Error", r.Error);
    v("Entries", r.Entries);
    v("Programs", r.Programs);
    v("RefusedEntries", r.RefusedEntries);
    v("Overlaps", r.Overlaps);
  }
};

ImportReply countsReply(const ImportCounts& counts, const Error& saved) {
  ImportReply answer;
  answer.Added = counts.Added;
  answer.Skipped = counts.Skipped;
  answer.Rejected = counts.Rejected;
  if (counts.OverLimit > 0) {
    answer.OverLimit = counts.OverLimit;
    answer.Limit = kImportLimit;
  }
  if (counts.Refused > 0) answer.Refused = counts.Refused;
  if (counts.Invalid) answer.Invalid = true;
  // An Error of none leaves Saved and Error out; a preview always passes none.
  if (saved) {
    answer.Saved = false;
    answer.Error = saved.text();
  }
  return answer;
}

// Each added entry whose name overlaps a catalogued one, or one added before
// it, with the first such name. The keys are made once: an import adds up
// to kImportLimit entries to a catalogue of any size.
std::vector<NameOverlap> overlapsOf(const targetData& catalogue, const ImportOffer& offer,
                                    const std::vector<std::size_t>& added) {
  struct Keyed {
    std::string key;
    const std::string* name;
  };
  std::vector<Keyed> known;
  for (const oneTarget& entry : listItems(catalogue.Targets)) {
    std::string key = siteMatchKey(entry.SiteName);
    // A catalogued name with an empty match key is left out of the comparison.
    if (!key.empty()) known.push_back({std::move(key), &entry.SiteName});
  }
  std::vector<NameOverlap> overlaps;
  for (const std::size_t i : added) {
    std::string key = siteMatchKey(offer.entries[i].SiteName);
    // The first overlapping key found is reported, searching catalogue entries in their order,
    // then added entries before this one. With A catalogued, B overlapping A and C overlapping
    // only B, B reports A and C reports B.
    const auto other = std::find_if(known.begin(), known.end(), [&](const Keyed& k) { return matchKeysOverlap(k.key, key); });
    if (other != known.end()) overlaps.push_back({i, *other->name});
    // Pushed whether or not it overlaps, so later added entries are compared with it.
    known.push_back({std::move(key), &offer.entries[i].SiteName});
  }
  return overlaps;
}

}  // namespace

ImportPlan planImport(const targetData& catalogue, const ImportOffer& offer) {
  ImportPlan plan;
  ImportCounts& counts = plan.counts;
  if (offer.invalid) {
    counts.Invalid = true;
    // An unreadable offer counts nothing else and adds nothing.
    return plan;
  }
  counts.Rejected = offer.rejected;
  counts.Skipped = offer.repeated;
  // The offer's names differ from one another: only the catalogue's can repeat them.
  std::unordered_set<std::string> names;
  // Names are compared in NFC, so a name stored in decomposed form matches the same name
  // precomposed.
  for (const oneTarget& entry : listItems(catalogue.Targets)) names.insert(utf8::toNfc(entry.SiteName));
  for (std::size_t i = 0; i < offer.entries.size(); ++i) {
    // The checks run in this order: a refused entry counts as Refused even when it is also
    // catalogued, and only entries that pass both earlier checks use up the limit. With a limit of
    // N, the N+1th such entry is OverLimit.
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
  // Each of offer.laterNames is counted but never added: Skipped when catalogued, otherwise
  // OverLimit.
  for (const std::string& name : offer.laterNames) {
    if (names.count(utf8::toNfc(name))) {
      ++counts.Skipped;
    } else {
      ++counts.OverLimit;
    }
  }
  plan.overlaps = overlapsOf(catalogue, offer, plan.added);
  return plan;
}

namespace {

void addPlanned(targetData& catalogue, ImportOffer& offer, const ImportPlan& plan) {
  if (plan.added.empty()) return;
  if (!catalogue.Targets) catalogue.Targets.emplace();
  // The entries are moved out, leaving offer.entries[i] moved-from for each added i; callers read
  // what they need from it first.
  for (const std::size_t i : plan.added) catalogue.Targets->push_back(std::move(offer.entries[i]));
}

}  // namespace

ImportCounts importEntries(targetData& catalogue, std::string_view text) {
  // Plans and adds in one call, without saving, recording activity or taking any lock.
  ImportOffer offer = readImport(text, kImportRead);
  const ImportPlan plan = planImport(catalogue, offer);
  addPlanned(catalogue, offer, plan);
  return plan.counts;
}

HttpReply exportTargets(const HttpRequest& request, AppContext& ctx) {
  HttpReply reply;
  const std::optional<std::vector<std::string>> names = decodeSiteNames(request.param("siteNames"));
  if (!names) {
    // A siteNames value that does not decode gets a 400 with a plain-text reason, and nothing is
    // exported.
    reply.status = 400;
    reply.body = "siteNames is not a list of names";
    return reply;
  }
  targetData chosen;
  {
    std::lock_guard<std::mutex> lock(ctx.catalogueLock);
    chosen.Targets = entriesOfSites(ctx.catalogue, *names);
  }
  // Encoded after the lock is released, from the copied entries.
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
      // The names are copied for the activity record before addPlanned moves the entries.
      for (const std::size_t i : plan.added) added.push_back(offer.entries[i].SiteName);
      addPlanned(ctx.catalogue, offer, plan);
      // Saved while the lock is still held, so the file gets the catalogue exactly as this import
      // left it.
      saved = saveCatalogue(ctx);
    }
  }
  const ImportCounts& counts = plan.counts;
  if (preview) {
    // The offer is this request's own: its entries are written without the
    // lock, and those it would add are moved into the answer.
    ImportReply answer = countsReply(counts, Error::none());
    std::vector<OverlappingSite> overlapping;
    // This must run before the loop below moves the added entries out, because each overlap's
    // index is one of plan.added.
    for (const NameOverlap& o : plan.overlaps) overlapping.push_back({offer.entries[o.index].SiteName, o.other});
    std::vector<oneTarget> entries;
    std::vector<std::vector<ProgramFile>> programs;
    entries.reserve(plan.added.size());
    programs.reserve(plan.added.size());
    for (const std::size_t i : plan.added) {
      oneTarget& entry = offer.entries[i];
      std::vector<ProgramFile>& files = programs.emplace_back();
      for (const Win32_Process& p : listItems(entry.Process)) {
        std::string file = programFileOf(p.CommandLine);
        // Only a nonempty file is judged; an item whose command line yields no file is shown with
        // an empty File and Outside false.
        const bool outside = !file.empty() && isOutsideProtectedFolders(file);
        files.push_back({std::move(file), outside});
      }
      entries.push_back(std::move(entry));
    }
    std::vector<RefusedSite> refused;
    refused.reserve(plan.refused.size());
    // Refused indices are never in plan.added, so their names are still intact after the move.
    for (const RefusedEntry& r : plan.refused) refused.push_back({offer.entries[r.index].SiteName, r.reason});
    answer.Entries = std::move(entries);
    answer.Programs = std::move(programs);
    answer.RefusedEntries = std::move(refused);
    answer.Overlaps = std::move(overlapping);
    reply.body = json::encode(answer);
    return reply;
  }
  // Nothing is recorded for an invalid import or one counted only in OverLimit; a failed save
  // still records.
  if (counts.Added > 0 || counts.Skipped > 0 || counts.Rejected > 0 || counts.Refused > 0) {
    ctx.activity.record(activityEventOf(
        activity::SitesImported{counts.Added, counts.Skipped, counts.Rejected, counts.Refused, counts.OverLimit},
        added));
  }
  reply.body = json::encode(countsReply(counts, saved));
  return reply;
}

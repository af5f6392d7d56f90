#pragma once

// Reading and editing the catalogue from the page.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/error.h"
#include "console/http_message.h"
#include "data/records.h"

struct AppContext;

// How many of one entry's items are present now, and which of its names
// the program never stops or starts (control/protected_names.h), for the
// page's mark.
struct oneTargetCnt {
  std::string SiteName;  // always empty: the page pairs counts by position
  std::int64_t Process = 0;
  std::int64_t Service = 0;
  std::int64_t NsService = 0;
  std::vector<std::string> Protected;

  template <class Self, class Visitor>
  static void fields(Self& r, Visitor&& v) {
    v("SiteName", r.SiteName);
    v("Process", r.Process);
    v("Service", r.Service);
    v("NsService", r.NsService);
    v("Protected", r.Protected);
  }
  bool operator==(const oneTargetCnt&) const = default;
};

// The catalogue with the counts of each entry, at the same positions.
struct targetList {
  RecordList<oneTarget> Targets;
  std::vector<oneTargetCnt> Count;

  template <class Self, class Visitor>
  static void fields(Self& r, Visitor&& v) {
    v("Targets", r.Targets);
    v("Count", r.Count);
  }
};

// The counts over one inventory, by equal names, with each entry's
// protected names.
std::vector<oneTargetCnt> countPresent(std::span<const oneTarget> entries, const std::vector<Win32_Process>& processes,
                                       const std::vector<Win32_Service>& services);

// Saves the catalogue, with its lock held. A failure keeps the change in
// memory, where the next save carries it, and is recorded in the activity.
Error saveCatalogue(AppContext& ctx);

// A new entry answers an empty text once it is in the catalogue and saved;
// otherwise an object that says why: {"Added":false,"Reason":...} when it
// was not taken, {"Added":true,"Saved":false,"Error":...} when it was taken
// but not saved.
HttpReply newTarget(const HttpRequest& request, AppContext& ctx);
// Answers an empty text once the catalogue is saved, else
// {"Saved":false,"Error":...}.
HttpReply delTarget(const HttpRequest& request, AppContext& ctx);
HttpReply getTargetList(const HttpRequest& request, AppContext& ctx);

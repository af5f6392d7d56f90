/*
 * Answers the page's two views of plug-in state, for one catalogue entry or for the whole
 * catalogue, joined with live process and service queries. The catalogue is read under its lock
 * only long enough to copy or count; the queries run outside it. Each reply is JSON built from the
 * shown structs' fields visitors, after which the heap's free memory is released.
 */
#include "console/plug_in_state_api.h"

#include <mutex>
#include <optional>

#include "console/memory_release.h"
#include "context/app_context.h"
#include "control/command_line.h"
#include "control/command_runner.h"
#include "control/inventory.h"
#include "control/plug_in_state.h"
#include "control/process_memory.h"
#include "data/catalogue.h"
#include "data/json_writer.h"

namespace {

struct ShownProgram {
  std::string Name;
  std::string State;
  // Left out of the JSON when unset, which is how a program without a measured memory is shown.
  json::Omittable<std::int64_t> MemoryBytes;

  template <class Self, class Visitor>
  static void fields(Self& r, Visitor&& v) {
    v("Name", r.Name);
    v("State", r.State);
    v("MemoryBytes", r.MemoryBytes);
  }
};

struct ShownService {
  std::string Name;
  std::string State;

  template <class Self, class Visitor>
  static void fields(Self& r, Visitor&& v) {
    v("Name", r.Name);
    v("State", r.State);
  }
};

struct TargetStateReply {
  std::string SiteName;
  std::vector<ShownProgram> Process;
  std::vector<ShownService> Service;
  std::vector<ShownService> NsService;

  template <class Self, class Visitor>
  static void fields(Self& r, Visitor&& v) {
    v("SiteName", r.SiteName);
    v("Process", r.Process);
    v("Service", r.Service);
    v("NsService", r.NsService);
  }
};

struct UsageReply {
  std::int64_t Running = 0;
  std::int64_t MemoryBytes = 0;

  template <class Self, class Visitor>
  static void fields(Self& r, Visitor&& v) {
    v("Running", r.Running);
    v("MemoryBytes", r.MemoryBytes);
  }
};

// The JSON gets a signed number: any count above INT64_MAX, such as 2^64-1, is clamped to
// INT64_MAX instead of wrapping negative.
std::int64_t asJsonNumber(std::uint64_t bytes) {
  constexpr std::uint64_t kMax = static_cast<std::uint64_t>(INT64_MAX);
  return static_cast<std::int64_t>(bytes > kMax ? kMax : bytes);
}

std::vector<ShownService> shownServices(const std::vector<ItemStatus>& items) {
  std::vector<ShownService> out;
  for (const ItemStatus& s : items) out.push_back({s.name, itemStateName(s.state)});
  return out;
}

}  // namespace

HttpReply getTargetState(const HttpRequest& request, AppContext& ctx) {
  HttpReply reply;
  const std::string siteName = request.param("siteName");
  std::optional<oneTarget> entry;
  {
    std::lock_guard<std::mutex> lock(ctx.catalogueLock);
    for (const oneTarget& t : catalogueEntries(ctx.catalogue)) {
      if (t.SiteName == siteName) {
        // A copy, so that the lock can be let go before the slow queries.
        entry = t;
        break;
      }
    }
  }
  // When no entry matches, the reply is a 200 with an empty body.
  if (!entry) return reply;

  // A failed query counts as an empty inventory, as for the list's counts.
  const WmiResult<ProcessUsage> processes = getProcessUsage(ctx.wmi, processWorkingSet);
  const WmiResult<Win32_Service> services = getCurrService(ctx.wmi);
  // The file of a program named by its full path, as a start would run it.
  const auto isFile = [&ctx](const std::string& path) { return hasFolder(path) && ctx.commands.isProgramFile(path); };
  const EntryStatus status = entryStatus(*entry, processes.list, services.list, isFile);

  TargetStateReply answer;
  answer.SiteName = entry->SiteName;
  for (const ItemStatus& p : status.processes) {
    ShownProgram shown{p.name, itemStateName(p.state), {}};
    // Only a program whose status carries a memory figure gets MemoryBytes.
    if (p.memoryBytes) shown.MemoryBytes = asJsonNumber(*p.memoryBytes);
    answer.Process.push_back(std::move(shown));
  }
  answer.Service = shownServices(status.services);
  answer.NsService = shownServices(status.refusingServices);
  reply.body = json::encode(answer);
  // Called after the body is built, so memory freed by the queries and the encoder goes back too.
  releaseFreeMemory();
  return reply;
}

HttpReply getPlugInUsage(const HttpRequest&, AppContext& ctx) {
  HttpReply reply;
  const WmiResult<ProcessUsage> processes = getProcessUsage(ctx.wmi, processWorkingSet);
  const WmiResult<Win32_Service> services = getCurrService(ctx.wmi);
  PlugInUsage usage;
  {
    std::lock_guard<std::mutex> lock(ctx.catalogueLock);
    // Only the summing runs under the lock; both queries were taken before it, so a slow query
    // never holds the catalogue.
    usage = plugInUsage(catalogueEntries(ctx.catalogue), processes.list, services.list);
  }
  reply.body = json::encode(UsageReply{usage.running, asJsonNumber(usage.memoryBytes)});
  releaseFreeMemory();
  return reply;
}

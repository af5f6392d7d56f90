#pragma once

// Stopping and starting the plug-ins of catalogue entries: one inventory
// per call, the work tables built in memory, one command per distinct name,
// and one notification with the counts.
//
// Neither call takes a lock of its own: the caller holds the catalogue lock
// (and, for a browser's sites, the browser lock) for the whole call, and the
// entries stay unchanged meanwhile.

#include <span>
#include <string>
#include <utility>
#include <vector>

#include "context/activity.h"
#include "control/command_line.h"
#include "control/installed_programs.h"
#include "data/records.h"

struct AppContext;

// An item that a plan would have acted on but left out, its name being
// protected (control/protected_names.h); the catalogue still holds it.
struct SkippedItem {
  enum class Kind { process, service, refusingService };
  Kind kind;
  std::string name;
  bool operator==(const SkippedItem&) const = default;
};

// What a stop does, in the order in which each table was first filled.
struct StopPlan {
  std::vector<std::string> processes;  // names of running processes to end
  std::vector<std::string> services;   // running services that accept a stop
  // Services that refuse to stop, with the installed service's PathName.
  std::vector<std::pair<std::string, std::string>> removals;
  std::vector<SkippedItem> skipped;  // each kind and name once
};

StopPlan planStop(std::span<const oneTarget> entries, const std::vector<Win32_Process>& processes,
                  const std::vector<Win32_Service>& services);

// The uninstallers to start for the refusing services: for each service,
// the first installed program whose non-empty InstallLocation begins its
// path (byte for byte), when that program has an UninstallString. A
// protected service gets none.
std::vector<SplitCommand> planRemovals(const std::vector<std::pair<std::string, std::string>>& removals,
                                       const std::vector<uninstRegistData>& installed);

struct StartPlan {
  // Process name and the command line to start it with (first non-empty
  // one of that name in catalogue order).
  std::vector<std::pair<std::string, std::string>> programs;
  std::vector<std::string> services;  // services not running with stop accepted
  std::vector<SkippedItem> skipped;   // each kind and name once
};

StartPlan planStart(std::span<const oneTarget> entries, const std::vector<Win32_Process>& processes,
                    const std::vector<Win32_Service>& services);

// Every entry of the catalogue, in catalogue order.
inline std::span<const oneTarget> catalogueEntries(const targetData& catalogue) { return listItems(catalogue.Targets); }

// The catalogue's entries whose site is one of the names, in catalogue
// order, each once. The caller holds the catalogue lock.
std::vector<oneTarget> entriesOfSites(const targetData& catalogue, const std::vector<std::string>& sites);

// The site names of the entries, in their order.
std::vector<std::string> siteNamesOf(std::span<const oneTarget> entries);

// Each records one activity event: `event` with its cause and sites, and
// every command issued or withheld, with its outcome.
void processSvcStop(AppContext& ctx, std::span<const oneTarget> entries, ActivityEvent event);
void processSvcStart(AppContext& ctx, std::span<const oneTarget> entries, ActivityEvent event);

// The texts of the two notifications.
std::string stopMessage(int processesEnded, int servicesStopped, int servicesRemoved);
std::string startMessage(int programsStarted, int servicesStarted);

#pragma once

// What a stop or a start of plug-ins would do, planned from the entries and
// one inventory alone: nothing runs here, so each plan is a plain function
// that the tests call with the inventories they make.

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "control/command_line.h"
#include "control/installed_programs.h"
#include "control/inventory.h"
#include "data/records.h"

// An item that a plan would have acted on but left out: its name is
// protected (control/protected_names.h), a stop was told to keep it, or a
// start found the service not installed. The catalogue still holds it.
struct SkippedItem {
  enum class Kind { process, service, refusingService };
  enum class Reason { protectedName, inUse, notInstalled };
  Kind kind;
  std::string name;
  Reason reason = Reason::protectedName;
  bool operator==(const SkippedItem&) const = default;
};

// What a stop leaves running although its entries name it: the processes
// and the services (those that refuse to stop too) that other entries
// still need, by name as the stop matches names. The views are into
// entries that outlive the stop.
struct KeptNames {
  NameSet processes;
  NameSet services;
  bool empty() const { return processes.empty() && services.empty(); }
};

// The names of the entries' programs and services.
KeptNames namesOf(std::span<const oneTarget> entries);

// What a stop does, in the order in which each table was first filled.
struct StopPlan {
  std::vector<std::string> processes;  // names of running processes to end
  std::vector<std::string> services;   // running services that accept a stop
  // Services that refuse to stop, with the installed service's PathName.
  std::vector<std::pair<std::string, std::string>> removals;
  std::vector<SkippedItem> skipped;  // each kind and name once
};

StopPlan planStop(std::span<const oneTarget> entries, const std::vector<Win32_Process>& processes,
                  const std::vector<Win32_Service>& services, const KeptNames& keep = {});

// The folder of a service's PathName, for matching install locations: the
// program read as Windows starts the line (control/command_line.h), with
// `isFile` where this computer's files can be asked; a path that names no
// .exe (a driver's .sys) as it stands, blanks at its ends aside. Empty when
// the path holds no folder or leaves its quote open.
std::string serviceFolder(std::string_view pathName, const std::function<bool(const std::string&)>& isFile = {});

// The uninstall strings to start for the refusing services: for each
// service, the installed program whose InstallLocation (blanks at its ends
// and one closing separator aside) is the service's folder or one of its
// parent folders, compared byte for byte; the longest such location wins,
// the first program in list order among those of one location. An empty
// location or a drive's root never matches. Nothing for a service whose
// program has no UninstallString, and for a protected service.
std::vector<std::string> planRemovals(const std::vector<std::pair<std::string, std::string>>& removals,
                                      const std::vector<uninstRegistData>& installed,
                                      const std::function<bool(const std::string&)>& isFile = {});

struct StartPlan {
  // Process name and the command line to start it with (first non-empty
  // one of that name in catalogue order).
  std::vector<std::pair<std::string, std::string>> programs;
  std::vector<std::string> services;  // installed, not running with stop accepted
  std::vector<SkippedItem> skipped;   // each kind and name once
};

// A service that the inventory does not hold is left out as not installed,
// when `servicesListed` says the inventory was read; else every service not
// seen running is started.
StartPlan planStart(std::span<const oneTarget> entries, const std::vector<Win32_Process>& processes,
                    const std::vector<Win32_Service>& services, bool servicesListed = true);

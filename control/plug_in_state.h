#pragma once

// What each catalogued program and service is doing now, and what the
// running ones use: the page's view of an entry and of the whole catalogue.
// Judged from one inventory, so the tests call it with the inventories they
// make.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "control/wmi.h"
#include "data/records.h"

// A process with the memory it uses, for the page alone: the catalogue and
// the wizard's inventory keep Win32_Process as it always was.
struct ProcessUsage {
  std::uint32_t ProcessId = 0;
  std::string Name;
  WmiUnsigned64 WorkingSetSize;  // bytes

  template <class Self, class Visitor>
  static void fields(Self& r, Visitor&& v) {
    v("ProcessId", r.ProcessId);
    v("Name", r.Name);
    v("WorkingSetSize", r.WorkingSetSize);
  }
};

template <>
struct WmiClass<ProcessUsage> {
  static constexpr const char* name = "Win32_Process";
};

// Every process with its working set. Where WMI gives none or 0 (Wine's
// gives 0 for every process), `workingSetOf` asks the system by the
// process's id. On failure the list is empty and the error is set.
using WorkingSetOf = std::function<std::optional<std::uint64_t>(std::uint32_t processId)>;
WmiResult<ProcessUsage> getProcessUsage(WmiClient& wmi, const WorkingSetOf& workingSetOf = {});

enum class ItemState { running, stopped, notInstalled };
// "running", "stopped" or "notInstalled".
const char* itemStateName(ItemState state);

struct ItemStatus {
  std::string name;
  ItemState state = ItemState::stopped;
  // The working set of every process of the name, for a running program.
  std::optional<std::uint64_t> memoryBytes;
};

struct EntryStatus {
  std::vector<ItemStatus> processes;  // in the entry's order, each item once as listed
  std::vector<ItemStatus> services;
  std::vector<ItemStatus> refusingServices;
};

// A program runs when a process of its name (byte for byte) runs; one that
// does not is not installed when its stored command line names an .exe
// that `isFile` does not find, and stopped otherwise (also with no command
// line, which tells nothing of its file). A service is not installed when
// the service inventory has no service of its name, else running or
// stopped by its state, whichever list of the entry holds it.
EntryStatus entryStatus(const oneTarget& entry, const std::vector<ProcessUsage>& processes,
                        const std::vector<Win32_Service>& services,
                        const std::function<bool(const std::string&)>& isFile);

struct PlugInUsage {
  std::int64_t running = 0;       // distinct running programs and services
  std::uint64_t memoryBytes = 0;  // the working sets of their processes
};

// Over the whole catalogue: each program and service name counts once,
// whichever entries list it. The memory is that of every process of a
// running program's name and of each running service's own process, each
// process once. Protected names are left out: the program never treats
// them as plug-ins, and a shared host (svchost.exe) holds other services.
PlugInUsage plugInUsage(std::span<const oneTarget> entries, const std::vector<ProcessUsage>& processes,
                        const std::vector<Win32_Service>& services);

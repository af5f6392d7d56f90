/*
 * Judges the catalogue's programs and services against one process inventory and one service
 * inventory, for the page. getProcessUsage reads the processes with their working sets;
 * entryStatus and plugInUsage then match catalogue names against those lists byte for byte.
 * serviceRuns is the one rule both use to decide whether a service runs, and nothing here keeps
 * state between calls.
 */
#include "control/plug_in_state.h"

#include <unordered_map>
#include <unordered_set>

#include "control/command_line.h"
#include "control/protected_names.h"

WmiResult<ProcessUsage> getProcessUsage(WmiClient& wmi, const WorkingSetOf& workingSetOf) {
  WmiResult<ProcessUsage> result = wmiQuery<ProcessUsage>(wmi, "");
  for (ProcessUsage& p : result.list) {
    // Names are matched as the inventory gives them elsewhere: without quotes.
    std::erase(p.Name, '"');
    // The callback is asked only when one is given and WMI gave no size or 0; an empty answer
    // leaves the value as WMI gave it.
    if (workingSetOf && p.WorkingSetSize.value.value_or(0) == 0) {
      if (const std::optional<std::uint64_t> asked = workingSetOf(p.ProcessId)) p.WorkingSetSize.value = asked;
    }
  }
  return result;
}

const char* itemStateName(ItemState state) {
  switch (state) {
    case ItemState::running:
      return "running";
    case ItemState::notInstalled:
      return "notInstalled";
    case ItemState::stopped:
      // Falls through to the return below, so any value that no case names also reads "stopped".
      break;
  }
  return "stopped";
}

namespace {

// Bytes by process name, summed over every process of the name.
std::unordered_map<std::string, std::uint64_t> memoryByName(const std::vector<ProcessUsage>& processes) {
  std::unordered_map<std::string, std::uint64_t> bytes;
  // A missing size counts as 0. Two processes named a.exe with 10 and 20 bytes give a.exe 30, and
  // a process with 0 bytes still puts its name in the table.
  for (const ProcessUsage& p : processes) bytes[p.Name] += p.WorkingSetSize.value.value_or(0);
  return bytes;
}

// WMI words a service's state ("Running", "Stopped", "Start Pending", ...);
// only a stopped one is not running. A provider without the state tells it
// by whether the service takes a stop.
bool serviceRuns(const Win32_Service& s) {
  // Checked first: without a State, a service that accepts a stop counts as running.
  if (s.State.empty()) return s.AcceptStop;
  return s.State != "Stopped";
}

// The first service of the name in inventory order decides; none found means not installed.
const Win32_Service* findService(const std::vector<Win32_Service>& services, const std::string& name) {
  for (const Win32_Service& s : services) {
    if (s.Name == name) return &s;
  }
  return nullptr;
}

std::vector<ItemStatus> serviceStatus(const RecordList<Win32_Service>& items,
                                      const std::vector<Win32_Service>& services) {
  std::vector<ItemStatus> out;
  for (const Win32_Service& item : listItems(items)) {
    const Win32_Service* found = findService(services, item.Name);
    const ItemState state =
        !found ? ItemState::notInstalled : (serviceRuns(*found) ? ItemState::running : ItemState::stopped);
    out.push_back({item.Name, state, std::nullopt});
  }
  return out;
}

}  // namespace

EntryStatus entryStatus(const oneTarget& entry, const std::vector<ProcessUsage>& processes,
                        const std::vector<Win32_Service>& services,
                        const std::function<bool(const std::string&)>& isFile) {
  const auto memory = memoryByName(processes);
  EntryStatus status;
  for (const Win32_Process& item : listItems(entry.Process)) {
    ItemStatus one{item.Name, ItemState::stopped, std::nullopt};
    if (const auto found = memory.find(item.Name); found != memory.end()) {
      one.state = ItemState::running;
      one.memoryBytes = found->second;
    } else if (readCommandLine(item.CommandLine, isFile).problem == StoredCommand::Problem::notFound) {
      one.state = ItemState::notInstalled;
    }
    status.processes.push_back(std::move(one));
  }
  status.services = serviceStatus(entry.Service, services);
  status.refusingServices = serviceStatus(entry.NsService, services);
  return status;
}

PlugInUsage plugInUsage(std::span<const oneTarget> entries, const std::vector<ProcessUsage>& processes,
                        const std::vector<Win32_Service>& services) {
  std::unordered_set<std::string> programs;
  std::unordered_set<std::string> serviceNames;
  for (const oneTarget& entry : entries) {
    for (const Win32_Process& p : listItems(entry.Process)) {
      if (!isProtectedProcess(p.Name)) programs.insert(p.Name);
    }
    // Services from both of the entry's lists go into one name set, so a name in both counts once.
    for (const auto* list : {&entry.Service, &entry.NsService}) {
      for (const Win32_Service& s : listItems(*list)) {
        if (!isProtectedService(s.Name)) serviceNames.insert(s.Name);
      }
    }
  }

  PlugInUsage usage;
  std::unordered_set<std::uint32_t> hosts;  // the running services' own processes
  for (const Win32_Service& s : services) {
    if (!serviceNames.count(s.Name) || !serviceRuns(s)) continue;
    // Erasing the name keeps a second inventory service of that name from being counted again.
    serviceNames.erase(s.Name);  // a name is one service
    ++usage.running;
    if (s.ProcessId != 0) hosts.insert(s.ProcessId);
  }
  std::unordered_set<std::string> runningPrograms;
  for (const ProcessUsage& p : processes) {
    const bool ofProgram = programs.count(p.Name) > 0;
    if (ofProgram) runningPrograms.insert(p.Name);
    // A process is visited once, so its memory is added once even when it is both a program's and
    // a host's.
    const bool ofService = hosts.count(p.ProcessId) > 0 && !isProtectedProcess(p.Name);
    if (ofProgram || ofService) usage.memoryBytes += p.WorkingSetSize.value.value_or(0);
  }
  // For example, two running services and a program with three processes give running = 3.
  usage.running += static_cast<std::int64_t>(runningPrograms.size());
  return usage;
}

// The working set through the process's memory counters.
#include <windows.h>
// psapi.h needs the types of windows.h.
#include <psapi.h>

#include "control/process_memory.h"
#include "win/unique_handle_win.h"

std::optional<std::uint64_t> processWorkingSet(std::uint32_t processId) {
  if (processId == 0) return std::nullopt;
  // The limited right is enough for the memory counters and is granted for
  // processes of other accounts too; only reading, nothing of it changes.
  unique_kernel_handle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
  if (!process) return std::nullopt;
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof(counters);
  // kernel32's own export, so that psapi.dll is not imported.
  if (!::K32GetProcessMemoryInfo(process.get(), &counters, sizeof(counters))) return std::nullopt;
  return static_cast<std::uint64_t>(counters.WorkingSetSize);
}

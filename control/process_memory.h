#pragma once

// What one process uses, asked of the system by its id: the page's figure
// where WMI gives none (Wine's Win32_Process reports a working set of 0 for
// every process).

#include <cstdint>
#include <optional>

// The process's working set in bytes; nothing when the process cannot be
// opened or asked (it ended, or it belongs to a more protected account).
std::optional<std::uint64_t> processWorkingSet(std::uint32_t processId);

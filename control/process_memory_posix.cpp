#include "control/process_memory.h"

// The native build runs over fakes whose inventory carries its own figures;
// no process of its system stands for a plug-in.
std::optional<std::uint64_t> processWorkingSet(std::uint32_t) { return std::nullopt; }

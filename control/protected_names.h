#pragma once

// The processes and services that the program never ends, stops or starts,
// and that the new-site wizard never proposes: the system's own, the watched
// browsers and the program itself. A catalogue entry naming one of them (two
// clicks in the wizard, or a shared catalogue) would otherwise take the
// system down at every stop.
//
// Windows finds processes and services by name without regard to letter
// case (taskkill /IM, net stop), so these names are compared the same way;
// every other comparison of names in the program stays exact.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "data/records.h"

// In a fixed order: the system's processes, the browsers, the program.
std::span<const std::string_view> protectedProcesses();
std::span<const std::string_view> protectedServices();

bool isProtectedProcess(std::string_view name);
bool isProtectedService(std::string_view name);

// The entry's protected names, each once, in the entry's order: those of
// its processes, then of its services of both kinds. A stop and a start
// leave exactly these out.
std::vector<std::string> protectedNamesOf(const oneTarget& entry);
// The protected names among an inventory's, each once, in its order.
std::vector<std::string> protectedNamesAmong(std::span<const Win32_Process> processes);
std::vector<std::string> protectedNamesAmong(std::span<const Win32_Service> services);

#pragma once

// What runs on the computer, as WMI lists it: every process, every
// installed service, and whether a process of a given name runs.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "control/wmi.h"
#include "data/records.h"

// The record of the presence test: only the name of a process.
struct ProcessName {
  std::string Name;

  template <class Self, class Visitor>
  static void fields(Self& r, Visitor&& v) {
    v("Name", r.Name);
  }
};

// A process with its logon session, for the new-site wizard. The catalogue
// stores Win32_Process as taken, so the session stays out of that record.
struct SessionProcess {
  Win32_Process process;
  std::optional<std::uint32_t> SessionId;  // nothing when WMI gives none

  template <class Self, class Visitor>
  static void fields(Self& r, Visitor&& v) {
    Win32_Process::fields(r.process, v);
    v("SessionId", r.SessionId);
  }
};

template <>
struct WmiClass<SessionProcess> {
  static constexpr const char* name = "Win32_Process";
};
template <>
struct WmiClass<Win32_Process> {
  static constexpr const char* name = "Win32_Process";
};
template <>
struct WmiClass<Win32_Service> {
  static constexpr const char* name = "Win32_Service";
};
template <>
struct WmiClass<ProcessName> {
  static constexpr const char* name = "Win32_Process";
};

// Every process, in WMI's order, with every double quote removed from its
// text fields. On failure the list is empty and the error is set.
WmiResult<Win32_Process> getCurrProcess(WmiClient& wmi);

// The processes of one logon session, as getCurrProcess lists them: what
// the new-site wizard may propose. Without the program's own session, or
// where no row has a session at all (a WMI without the property: Wine's),
// the sessions cannot be told apart and every process is kept; otherwise a
// row without a session is dropped with those of other sessions.
WmiResult<Win32_Process> getSessionProcess(WmiClient& wmi, std::optional<std::uint32_t> session);
std::vector<Win32_Process> processesOfSession(std::vector<SessionProcess> rows, std::optional<std::uint32_t> session);

// Every installed service, in WMI's order, quotes removed likewise.
WmiResult<Win32_Service> getCurrService(WmiClient& wmi);

// True when a process whose name equals `name` byte for byte runs now;
// false also when the query fails.
bool isRunningProcess(WmiClient& wmi, std::string_view name);

// `name` as a WQL string literal between single quotes, compared as one value.
std::string wqlStringLiteral(std::string_view name);

// The names of an inventory, for the matching by equal name. The views
// point into the inventory, which must outlive the set.
using NameSet = std::unordered_set<std::string_view>;
NameSet runningNames(const std::vector<Win32_Process>& processes);
// The services whose AcceptStop is the given value.
NameSet serviceNames(const std::vector<Win32_Service>& services, bool acceptStop);

void removeQuotes(Win32_Process& process);
void removeQuotes(Win32_Service& service);

#include "control/protected_names.h"

#include <algorithm>
#include <array>

#include "base/ascii.h"
#include "base/browsers.h"

namespace {

using namespace std::string_view_literals;

// Ending any of these ends the session or the computer, or leaves the user
// without a desktop, a network or protection.
constexpr std::array kSystemProcesses{
    "System"sv,       "Registry"sv,          "smss.exe"sv,    "csrss.exe"sv,   "wininit.exe"sv,   "winlogon.exe"sv,
    "services.exe"sv, "lsass.exe"sv,         "lsaiso.exe"sv,  "svchost.exe"sv, "dwm.exe"sv,       "explorer.exe"sv,
    "sihost.exe"sv,   "fontdrvhost.exe"sv,   "ctfmon.exe"sv,  "conhost.exe"sv, "taskhostw.exe"sv, "RuntimeBroker.exe"sv,
    "spoolsv.exe"sv,  "SearchIndexer.exe"sv, "MsMpEng.exe"sv,
};

// Ending the program from its own catalogue would leave nothing to start
// the plug-ins again.
constexpr std::string_view kProgramExecutable = "ZOBRIN.exe";

constexpr auto kProcesses = [] {
  std::array<std::string_view, kSystemProcesses.size() + kBrowserExecutables.size() + 1> all{};
  auto out = std::copy(kSystemProcesses.begin(), kSystemProcesses.end(), all.begin());
  out = std::copy(kBrowserExecutables.begin(), kBrowserExecutables.end(), out);
  *out = kProgramExecutable;
  return all;
}();

constexpr std::array kServices{
    "RpcSs"sv,
    "RpcEptMapper"sv,
    "DcomLaunch"sv,
    "LSM"sv,
    "Winmgmt"sv,
    "EventLog"sv,
    "PlugPlay"sv,
    "Power"sv,
    "BrokerInfrastructure"sv,
    "SamSs"sv,
    "Schedule"sv,
    "ProfSvc"sv,
    "CryptSvc"sv,
    "Dhcp"sv,
    "Dnscache"sv,
    "nsi"sv,
    "BFE"sv,
    "mpssvc"sv,
    "WinDefend"sv,
    "gpsvc"sv,
    "UserManager"sv,
    "CoreMessagingRegistrar"sv,
    "SystemEventsBroker"sv,
    "TimeBrokerSvc"sv,
    "AudioSrv"sv,
    "AudioEndpointBuilder"sv,
    "Themes"sv,
    "Wcmsvc"sv,
    "netprofm"sv,
    "NlaSvc"sv,
    "LanmanWorkstation"sv,
    // The network the list is there for needs Wi-Fi as well.
    "Wlansvc"sv,
    // The services of the processes above, which a stop of the service
    // would end all the same: spoolsv.exe, SearchIndexer.exe, and those
    // inside lsass.exe (the keys of the certificates among them).
    "Spooler"sv,
    "WSearch"sv,
    "KeyIso"sv,
    "VaultSvc"sv,
    "Netlogon"sv,
    "EFS"sv,
};

bool listed(std::span<const std::string_view> names, std::string_view name) {
  return std::any_of(names.begin(), names.end(),
                     [&](std::string_view listedName) { return equalsIgnoringAsciiCase(name, listedName); });
}

}  // namespace

std::span<const std::string_view> protectedProcesses() { return kProcesses; }
std::span<const std::string_view> protectedServices() { return kServices; }

bool isProtectedProcess(std::string_view name) { return listed(kProcesses, name); }
bool isProtectedService(std::string_view name) { return listed(kServices, name); }

namespace {

// Adds the protected names of the items to `names`, those it has not yet.
template <class Item>
void takeProtected(std::vector<std::string>& names, std::span<const Item> items,
                   bool (*isProtected)(std::string_view)) {
  for (const Item& item : items) {
    if (isProtected(item.Name) && std::find(names.begin(), names.end(), item.Name) == names.end()) {
      names.push_back(item.Name);
    }
  }
}

}  // namespace

std::vector<std::string> protectedNamesOf(const oneTarget& entry) {
  std::vector<std::string> names;
  takeProtected(names, listItems(entry.Process), isProtectedProcess);
  takeProtected(names, listItems(entry.Service), isProtectedService);
  takeProtected(names, listItems(entry.NsService), isProtectedService);
  return names;
}

std::vector<std::string> protectedNamesAmong(std::span<const Win32_Process> processes) {
  std::vector<std::string> names;
  takeProtected(names, processes, isProtectedProcess);
  return names;
}

std::vector<std::string> protectedNamesAmong(std::span<const Win32_Service> services) {
  std::vector<std::string> names;
  takeProtected(names, services, isProtectedService);
  return names;
}

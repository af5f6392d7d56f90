#include "control/plug_in_plan.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "control/inventory.h"
#include "control/protected_names.h"

// The tables key on views into the inventories and the entries, which stay
// unchanged for the whole call.
namespace {

// Adds `name` to `list` the first time it is seen.
void addOnce(std::vector<std::string>& list, NameSet& seen, std::string_view name) {
  if (seen.insert(name).second) list.emplace_back(name);
}

// The list stays short, so it is searched rather than indexed.
void noteOnce(std::vector<SkippedItem>& skipped, SkippedItem item) {
  if (std::none_of(skipped.begin(), skipped.end(),
                   [&](const SkippedItem& s) { return s.kind == item.kind && s.name == item.name; })) {
    skipped.push_back(std::move(item));
  }
}

// True when the name is protected, noting it among the skipped the first
// time.
bool skipProtected(std::vector<SkippedItem>& skipped, SkippedItem::Kind kind, std::string_view name) {
  const bool isProtected = kind == SkippedItem::Kind::process ? isProtectedProcess(name) : isProtectedService(name);
  if (!isProtected) return false;
  noteOnce(skipped, {kind, std::string(name), SkippedItem::Reason::protectedName});
  return true;
}

// True when a stop keeps the name, noting it the first time.
bool skipKept(std::vector<SkippedItem>& skipped, const KeptNames& keep, SkippedItem::Kind kind, std::string_view name) {
  const NameSet& kept = kind == SkippedItem::Kind::process ? keep.processes : keep.services;
  if (!kept.count(name)) return false;
  noteOnce(skipped, {kind, std::string(name), SkippedItem::Reason::inUse});
  return true;
}

}  // namespace

KeptNames namesOf(std::span<const oneTarget> entries) {
  KeptNames names;
  for (const oneTarget& entry : entries) {
    for (const Win32_Process& item : listItems(entry.Process)) names.processes.insert(item.Name);
    for (const Win32_Service& item : listItems(entry.Service)) names.services.insert(item.Name);
    for (const Win32_Service& item : listItems(entry.NsService)) names.services.insert(item.Name);
  }
  return names;
}

StopPlan planStop(std::span<const oneTarget> entries, const std::vector<Win32_Process>& processes,
                  const std::vector<Win32_Service>& services, const KeptNames& keep) {
  const NameSet running = runningNames(processes);
  const NameSet accepting = serviceNames(services, true);
  // The first installed service of each name that refuses to stop.
  std::unordered_map<std::string_view, std::string_view> refusing(services.size());
  for (const Win32_Service& s : services) {
    if (!s.AcceptStop) refusing.emplace(s.Name, s.PathName);
  }

  using Kind = SkippedItem::Kind;
  StopPlan plan;
  NameSet ending, stopping, removing;
  for (const oneTarget& entry : entries) {
    for (const Win32_Process& item : listItems(entry.Process)) {
      if (!running.count(item.Name) || skipProtected(plan.skipped, Kind::process, item.Name) ||
          skipKept(plan.skipped, keep, Kind::process, item.Name)) {
        continue;
      }
      addOnce(plan.processes, ending, item.Name);
    }
    for (const Win32_Service& item : listItems(entry.Service)) {
      if (!accepting.count(item.Name) || skipProtected(plan.skipped, Kind::service, item.Name) ||
          skipKept(plan.skipped, keep, Kind::service, item.Name)) {
        continue;
      }
      addOnce(plan.services, stopping, item.Name);
    }
    for (const Win32_Service& item : listItems(entry.NsService)) {
      const auto found = refusing.find(item.Name);
      if (found == refusing.end() || skipProtected(plan.skipped, Kind::refusingService, item.Name) ||
          skipKept(plan.skipped, keep, Kind::refusingService, item.Name)) {
        continue;
      }
      if (removing.insert(found->first).second) plan.removals.emplace_back(found->first, found->second);
    }
  }
  return plan;
}

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isSeparator(char c) { return c == '\\' || c == '/'; }

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

// An install location as it is matched: blanks at its ends and one closing
// separator taken off. Empty for a location that can match nothing: an
// empty one, or a drive's root (C:\, C:), under which every path lies.
std::string_view matchedLocation(std::string_view location) {
  location = trimmed(location);
  if (!location.empty() && isSeparator(location.back())) location.remove_suffix(1);
  if (location.size() == 2 && location[1] == ':') return {};
  if (location.size() < 2) return {};
  return location;
}

}  // namespace

std::string serviceFolder(std::string_view pathName, const std::function<bool(const std::string&)>& isFile) {
  using Problem = StoredCommand::Problem;
  StoredCommand read = readCommandLine(pathName, isFile);
  // A file that is not there (any more) still names its folder: the first
  // part ending in .exe is then the program, as without `isFile`.
  if (read.problem == Problem::notFound && isFile) read = readCommandLine(pathName);
  std::string_view program;
  switch (read.problem) {
    case Problem::none:
    case Problem::notFound:
    case Problem::notExe:
      program = read.program;
      break;
    case Problem::noProgram:
      program = trimmed(pathName);
      break;
    case Problem::empty:
    case Problem::unclosedQuote:
      return {};
  }
  std::size_t cut = program.size();
  while (cut > 0 && !isSeparator(program[cut - 1])) --cut;
  if (cut == 0) return {};
  return std::string(program.substr(0, cut - 1));
}

std::vector<std::string> planRemovals(const std::vector<std::pair<std::string, std::string>>& removals,
                                      const std::vector<uninstRegistData>& installed,
                                      const std::function<bool(const std::string&)>& isFile) {
  // The first program of each install location, so that a folder is looked
  // up by each of its parents rather than tested against every program.
  std::unordered_map<std::string_view, std::size_t> firstWithLocation;
  for (std::size_t i = 0; i < installed.size(); ++i) {
    const std::string_view location = matchedLocation(installed[i].InstallLocation);
    if (!location.empty()) firstWithLocation.emplace(location, i);
  }

  std::vector<std::string> commands;
  for (const auto& [name, path] : removals) {
    if (path.empty() || isProtectedService(name)) continue;
    const std::string folder = serviceFolder(path, isFile);
    // The folder itself, then each parent, ending at a separator: the first
    // found is the longest.
    std::optional<std::size_t> owner;
    for (std::size_t end = folder.size(); end > 0 && !owner; --end) {
      if (end < folder.size() && !isSeparator(folder[end])) continue;
      const auto found = firstWithLocation.find(std::string_view(folder).substr(0, end));
      if (found != firstWithLocation.end()) owner = found->second;
    }
    if (!owner) continue;
    const std::string& uninstall = installed[*owner].UninstallString;
    if (trimmed(uninstall).empty()) continue;
    commands.push_back(uninstall);
  }
  return commands;
}

StartPlan planStart(std::span<const oneTarget> entries, const std::vector<Win32_Process>& processes,
                    const std::vector<Win32_Service>& services, bool servicesListed) {
  const NameSet running = runningNames(processes);
  const NameSet accepting = serviceNames(services, true);
  NameSet installed(services.size());
  for (const Win32_Service& s : services) installed.insert(s.Name);

  using Kind = SkippedItem::Kind;
  StartPlan plan;
  std::unordered_map<std::string_view, std::size_t> programAt;
  NameSet starting;
  for (const oneTarget& entry : entries) {
    for (const Win32_Process& item : listItems(entry.Process)) {
      if (running.count(item.Name) || skipProtected(plan.skipped, Kind::process, item.Name)) continue;
      const auto [at, added] = programAt.emplace(item.Name, plan.programs.size());
      if (added) {
        plan.programs.emplace_back(item.Name, item.CommandLine);
      } else if (plan.programs[at->second].second.empty()) {
        plan.programs[at->second].second = item.CommandLine;
      }
    }
    for (const Win32_Service& item : listItems(entry.Service)) {
      if (accepting.count(item.Name) || skipProtected(plan.skipped, Kind::service, item.Name)) continue;
      if (servicesListed && !installed.count(item.Name)) {
        noteOnce(plan.skipped, {Kind::service, item.Name, SkippedItem::Reason::notInstalled});
        continue;
      }
      addOnce(plan.services, starting, item.Name);
    }
  }
  return plan;
}

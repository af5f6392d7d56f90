#include "control/process_ctrl.h"

#include <algorithm>
#include <initializer_list>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "context/activity.h"
#include "context/app_context.h"
#include "context/notify.h"
#include "control/command_runner.h"
#include "control/inventory.h"
#include "control/protected_names.h"

// The tables key on views into the inventories and the entries, which stay
// unchanged for the whole call.
namespace {

// Adds `name` to `list` the first time it is seen.
void addOnce(std::vector<std::string>& list, NameSet& seen, std::string_view name) {
  if (seen.insert(name).second) list.emplace_back(name);
}

// True when the name is protected, noting it among the skipped the first
// time; the list stays short, so it is searched rather than indexed.
bool skipProtected(std::vector<SkippedItem>& skipped, SkippedItem::Kind kind, std::string_view name) {
  const bool isProtected = kind == SkippedItem::Kind::process ? isProtectedProcess(name) : isProtectedService(name);
  if (!isProtected) return false;
  if (std::none_of(skipped.begin(), skipped.end(),
                   [&](const SkippedItem& s) { return s.kind == kind && s.name == name; })) {
    skipped.push_back({kind, std::string(name)});
  }
  return true;
}

CommandArguments oneArgument(const std::string& argument) {
  if (argument.empty()) return {};
  return {argument};
}

std::string joinedWords(const std::vector<std::string>& words, const std::string& name,
                        const std::vector<std::string>& tail) {
  std::string text;
  for (const std::string& w : words) text += w + " ";
  text += name;
  for (const std::string& w : tail) text += " " + w;
  return text;
}

std::string outcomeOf(const CommandExit& end) {
  if (end.exitCode) return exitOutcome(*end.exitCode);
  return end.error.text();
}

// Runs cmd.exe with the tool and the name as one literal, waiting for it,
// and notes the command with its outcome. A name that cmd.exe cannot carry
// is never handed over, and not counted.
bool runInterpreter(CommandRunner& runner, ActivityEvent& event, const std::vector<std::string>& words,
                    const std::string& name, const std::vector<std::string>& tail = {}) {
  const std::optional<CommandArguments> args = interpreterCommand(words, name, tail);
  if (!args) {
    event.Commands.push_back({joinedWords(words, name, tail), kOutcomeNotHandedOver});
    return false;
  }
  const CommandExit end = runner.execCommandRun("cmd.exe", *args);
  event.Commands.push_back({buildCommandLine("cmd.exe", *args), outcomeOf(end), !end.exitCode || *end.exitCode != 0});
  return true;
}

// Starts the program, not waiting for it, and notes it.
void startProgram(CommandRunner& runner, ActivityEvent& event, const SplitCommand& command) {
  const CommandArguments args = oneArgument(command.argument);
  const Error e = runner.execCommandStart(command.program, args);
  event.Commands.push_back({buildCommandLine(command.program, args), e ? e.text() : kOutcomeStarted, e.failed()});
}

// What a protected item's command would have been, for the record.
std::string withheldCommand(const SkippedItem& item, bool stopping) {
  switch (item.kind) {
    case SkippedItem::Kind::process:
      return stopping ? "taskkill /IM " + item.name + " /F" : item.name;
    case SkippedItem::Kind::service:
      return (stopping ? "net stop " : "net start ") + item.name;
    case SkippedItem::Kind::refusingService:
      break;
  }
  return "uninstall " + item.name;
}

void noteSkipped(ActivityEvent& event, const std::vector<SkippedItem>& skipped, bool stopping) {
  for (const SkippedItem& item : skipped)
    event.Commands.push_back({withheldCommand(item, stopping), kOutcomeProtected});
}

// A failed inventory is an event of its own; the stop or start goes on
// with what it has, matching nothing against the failed list.
template <class Result>
void noteFailedInventory(AppContext& ctx, const Result& result, const ActivityEvent& during) {
  if (!result.error) return;
  ctx.activity.record(
      activityEvent(cause::inventoryFailed, during.Sites,
                    std::string(cause::inventoryFailed) + " (" + during.Cause + "): " + result.error.text()));
}

}  // namespace

StopPlan planStop(std::span<const oneTarget> entries, const std::vector<Win32_Process>& processes,
                  const std::vector<Win32_Service>& services) {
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
      if (!running.count(item.Name) || skipProtected(plan.skipped, Kind::process, item.Name)) continue;
      addOnce(plan.processes, ending, item.Name);
    }
    for (const Win32_Service& item : listItems(entry.Service)) {
      if (!accepting.count(item.Name) || skipProtected(plan.skipped, Kind::service, item.Name)) continue;
      addOnce(plan.services, stopping, item.Name);
    }
    for (const Win32_Service& item : listItems(entry.NsService)) {
      const auto found = refusing.find(item.Name);
      if (found == refusing.end() || skipProtected(plan.skipped, Kind::refusingService, item.Name)) continue;
      if (removing.insert(found->first).second) plan.removals.emplace_back(found->first, found->second);
    }
  }
  return plan;
}

std::vector<SplitCommand> planRemovals(const std::vector<std::pair<std::string, std::string>>& removals,
                                       const std::vector<uninstRegistData>& installed) {
  // The first program of each install location, and the lengths that occur,
  // so that a path is tested against its own prefixes rather than against
  // every program.
  std::unordered_map<std::string_view, std::size_t> firstWithLocation;
  std::vector<std::size_t> lengths;
  for (std::size_t i = 0; i < installed.size(); ++i) {
    const std::string& location = installed[i].InstallLocation;
    if (!location.empty() && firstWithLocation.emplace(location, i).second) lengths.push_back(location.size());
  }
  std::sort(lengths.begin(), lengths.end());
  lengths.erase(std::unique(lengths.begin(), lengths.end()), lengths.end());

  std::vector<SplitCommand> commands;
  for (const auto& [name, path] : removals) {
    if (path.empty() || isProtectedService(name)) continue;
    std::size_t first = installed.size();
    const std::string_view whole(path);
    for (const std::size_t length : lengths) {
      if (length > whole.size()) break;
      const auto found = firstWithLocation.find(whole.substr(0, length));
      if (found != firstWithLocation.end()) first = std::min(first, found->second);
    }
    if (first == installed.size()) continue;
    const std::string& uninstall = installed[first].UninstallString;
    if (uninstall.empty()) continue;
    commands.push_back(splitCmdArgument(uninstall));
  }
  return commands;
}

StartPlan planStart(std::span<const oneTarget> entries, const std::vector<Win32_Process>& processes,
                    const std::vector<Win32_Service>& services) {
  const NameSet running = runningNames(processes);
  const NameSet accepting = serviceNames(services, true);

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
      addOnce(plan.services, starting, item.Name);
    }
  }
  return plan;
}

namespace {

// The text with each %d replaced, in turn, by the next count in decimal.
std::string withCounts(std::string_view text, std::initializer_list<int> counts) {
  std::string out;
  auto count = counts.begin();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text.substr(i, 2) == "%d" && count != counts.end()) {
      out += std::to_string(*count++);
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

std::string stopMessage(int processesEnded, int servicesStopped, int servicesRemoved) {
  if (servicesRemoved == 0) {
    return withCounts(
        "%d 개의 프로그램과 %d 개의 서비스가 정지되었습니다. 일부 서비스나 프로세스는 정지되지 못할 수 있습니다.",
        {processesEnded, servicesStopped});
  }
  return withCounts(
      "%d 개의 프로그램과 %d 개의 서비스가 정지되었으며 %d 개의 정지불가 서비스를 제거하였습니다. 일부 서비스나 "
      "프로세스는 정지되지 못할 수 있습니다.",
      {processesEnded, servicesStopped, servicesRemoved});
}

std::string startMessage(int programsStarted, int servicesStarted) {
  return withCounts("%d 개의 프로그램과 %d 개의 서비스를 실행하였습니다.", {programsStarted, servicesStarted});
}

std::vector<oneTarget> entriesOfSites(const targetData& catalogue, const std::vector<std::string>& sites) {
  std::vector<oneTarget> entries;
  for (const oneTarget& entry : catalogueEntries(catalogue)) {
    if (std::find(sites.begin(), sites.end(), entry.SiteName) != sites.end()) entries.push_back(entry);
  }
  return entries;
}

std::vector<std::string> siteNamesOf(std::span<const oneTarget> entries) {
  std::vector<std::string> names;
  names.reserve(entries.size());
  for (const oneTarget& entry : entries) names.push_back(entry.SiteName);
  return names;
}

void processSvcStop(AppContext& ctx, std::span<const oneTarget> entries, ActivityEvent event) {
  // A failed inventory leaves its list empty, so nothing matches against it.
  const WmiResult<Win32_Process> processes = getCurrProcess(ctx.wmi);
  const WmiResult<Win32_Service> services = getCurrService(ctx.wmi);
  noteFailedInventory(ctx, processes, event);
  noteFailedInventory(ctx, services, event);
  const StopPlan plan = planStop(entries, processes.list, services.list);
  noteSkipped(event, plan.skipped, true);

  bool removeRefusing = false;
  {
    std::lock_guard<std::mutex> lock(ctx.settingsLock);
    removeRefusing = ctx.settings.RemoveNSSvc;
  }

  int removed = 0;
  if (removeRefusing && !plan.removals.empty()) {
    const UninstallList installed = ctx.installed.getUninstallList();
    noteFailedInventory(ctx, installed, event);
    if (!installed.error) {
      // Uninstallers are not waited for; they run on beside the stops.
      for (const SplitCommand& uninstall : planRemovals(plan.removals, installed.list)) {
        startProgram(ctx.commands, event, uninstall);
        ++removed;
      }
    }
  }

  // Services first, so that a service does not start its program again.
  int stopped = 0;
  for (const std::string& name : plan.services) {
    if (runInterpreter(ctx.commands, event, {"net", "stop"}, name)) ++stopped;
  }
  int ended = 0;
  for (const std::string& name : plan.processes) {
    if (runInterpreter(ctx.commands, event, {"taskkill", "/IM"}, name, {"/F"})) ++ended;
  }

  ctx.activity.record(std::move(event));
  if (removed == 0 && stopped == 0 && ended == 0) return;
  toastMessage(ctx, "플러그인 정지", stopMessage(ended, stopped, removed));
}

void processSvcStart(AppContext& ctx, std::span<const oneTarget> entries, ActivityEvent event) {
  const WmiResult<Win32_Process> processes = getCurrProcess(ctx.wmi);
  const WmiResult<Win32_Service> services = getCurrService(ctx.wmi);
  noteFailedInventory(ctx, processes, event);
  noteFailedInventory(ctx, services, event);
  const StartPlan plan = planStart(entries, processes.list, services.list);
  noteSkipped(event, plan.skipped, false);

  int servicesStarted = 0;
  for (const std::string& name : plan.services) {
    if (runInterpreter(ctx.commands, event, {"net", "start"}, name)) ++servicesStarted;
  }

  int programsStarted = 0;
  for (const auto& [name, commandLine] : plan.programs) {
    // Asked again now: a service started above may have launched it.
    if (isRunningProcess(ctx.wmi, name)) continue;
    const SplitCommand command = splitCmdArgument(commandLine);
    if (command.program.empty()) {
      event.Commands.push_back({name, kOutcomeNoCommandLine});
      continue;
    }
    startProgram(ctx.commands, event, command);
    ++programsStarted;
  }

  ctx.activity.record(std::move(event));
  if (programsStarted == 0 && servicesStarted == 0) return;
  toastMessage(ctx, "플러그인 실행", startMessage(programsStarted, servicesStarted));
}

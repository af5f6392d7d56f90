#include "control/plug_in_control.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <string_view>

#include "context/activity.h"
#include "context/app_context.h"
#include "context/notice_texts.h"
#include "context/notify.h"
#include "control/command_runner.h"
#include "control/inventory.h"
#include "control/protected_names.h"

namespace {

// The command as a reader would see it: the tool's own words as written
// for it, the name as it stands.
std::string joinedWords(const std::vector<std::string>& words, const std::string& name,
                        const std::vector<std::string>& tail) {
  std::string text;
  for (const std::string& w : words) text += quoteArgument(w) + " ";
  text += name;
  for (const std::string& w : tail) text += " " + quoteArgument(w);
  return text;
}

CommandOutcome errorOutcome(const Error& e) {
  return e.isMissingFile() ? CommandOutcome::fileMissing(e.text()) : CommandOutcome::error(e.text());
}

CommandOutcome outcomeOf(const CommandExit& end) {
  if (end.exitCode) return CommandOutcome::exited(*end.exitCode);
  return errorOutcome(end.error);
}

// Runs cmd.exe with the tool and the name as one literal, waiting for it,
// and notes the command with its outcome. A name that cmd.exe cannot carry
// is never handed over: nothing then.
std::optional<CommandOutcome> runInterpreter(CommandRunner& runner, ActivityEvent& event,
                                             const std::vector<std::string>& words, const std::string& name,
                                             const std::vector<std::string>& tail = {}) {
  const std::optional<CommandArguments> args = interpreterCommand(words, name, tail);
  if (!args) {
    event.Commands.push_back({joinedWords(words, name, tail), kOutcomeNotHandedOver});
    return std::nullopt;
  }
  // With this program's rights: stopping services and ending other
  // programs needs them. The interpreter and the tool by their full paths.
  const std::string interpreter = runner.systemTools().path("cmd.exe");
  const CommandExit end = runner.execCommandRun(interpreter, *args);
  event.Commands.push_back({buildCommandLine(interpreter, *args), outcomeOf(end)});
  return event.Commands.back().Outcome;
}

// Counts a command that was handed over: done, or failed by its outcome.
void count(PlugInTally& tally, int& done, const std::optional<CommandOutcome>& outcome) {
  if (!outcome) return;
  if (outcome->failed()) {
    ++tally.failed;
  } else {
    ++done;
  }
}

enum class Rights { program, user };

bool isBareName(std::string_view name) { return name.find_first_of("\\/:") == std::string_view::npos; }

// A full path that Windows can name a file by: with its folder (a drive's
// or a share's), and with none of the characters that no file name holds
// (quotes, wildcards, redirections, control characters).
bool isFilePath(std::string_view path) {
  return hasFolder(path) && path.find_first_of("\"<>|*?") == std::string_view::npos &&
         std::none_of(path.begin(), path.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

// A catalogued program's line: the program must be named by its full path,
// as it is never looked for along a search path.
StoredCommand readProgramLine(CommandRunner& runner, std::string_view line) {
  return readCommandLine(line,
                         [&runner](const std::string& part) { return isFilePath(part) && runner.isProgramFile(part); });
}

// An uninstall string: a bare program name ("MsiExec.exe /X{...}") is
// looked for in the system folder alone and then started by its full path
// there, so no file of that name elsewhere can stand in for it.
StoredCommand readUninstallLine(CommandRunner& runner, std::string_view line) {
  const SystemTools& tools = runner.systemTools();
  const auto where = [&tools](const std::string& part) { return isBareName(part) ? tools.path(part) : part; };
  StoredCommand read = readCommandLine(line, [&](const std::string& part) {
    const std::string path = where(part);
    return isFilePath(path) && runner.isProgramFile(path);
  });
  if (read.problem == StoredCommand::Problem::none) read.program = where(read.program);
  return read;
}

CommandOutcome skippedOutcome(StoredCommand::Problem problem) {
  using Problem = StoredCommand::Problem;
  switch (problem) {
    case Problem::empty:
      return kOutcomeNoCommandLine;
    case Problem::noProgram:
    case Problem::notExe:
      return kOutcomeNotExe;
    case Problem::notFound:
      return kOutcomeProgramNotFound;
    case Problem::unclosedQuote:
      return kOutcomeUnclosedQuote;
    case Problem::none:
      break;
  }
  return CommandOutcome::skipped("");
}

// Starts the program of a stored line that was read without a problem,
// with the rest of the line as it stands, not waiting for it, and notes it.
CommandOutcome startProgram(CommandRunner& runner, ActivityEvent& event, const StoredCommand& command, Rights rights) {
  CommandArguments args;
  if (!command.arguments.empty()) args.push_back(CommandArgument::verbatim(command.arguments));
  const Error e = rights == Rights::user ? runner.execCommandStartAsUser(command.program, args)
                                         : runner.execCommandStart(command.program, args);
  event.Commands.push_back(
      {buildCommandLine(command.program, args), e ? errorOutcome(e) : kOutcomeStarted});
  return event.Commands.back().Outcome;
}

// A stored line whose program is a full path that a file could have, and
// whose file is not there: the plug-in is not installed (any more). A line
// without a folder is never looked for, and one with characters that no
// file name holds names nothing that could be installed.
bool namesMissingProgram(const StoredCommand& command) {
  return command.problem == StoredCommand::Problem::notFound && isFilePath(command.program);
}

// The tools' commands around a name, for the stop and the start and for
// the record of what they withheld.
struct ToolCommand {
  std::vector<std::string> words;
  std::vector<std::string> tail;
};
ToolCommand stopService(const SystemTools& tools) { return {{tools.path("net.exe"), "stop"}, {}}; }
ToolCommand startService(const SystemTools& tools) { return {{tools.path("net.exe"), "start"}, {}}; }
ToolCommand endProcess(const SystemTools& tools) {
  ToolCommand kill{{tools.path("taskkill.exe"), "/IM"}, {"/F"}};
  // Only this session's: the same name may run for another user.
  if (tools.session) kill.tail.insert(kill.tail.end(), {"/FI", "SESSION eq " + std::to_string(*tools.session)});
  return kill;
}

std::optional<CommandOutcome> runTool(CommandRunner& runner, ActivityEvent& event, const ToolCommand& tool,
                                      const std::string& name) {
  return runInterpreter(runner, event, tool.words, name, tool.tail);
}

// What a protected item's command would have been, for the record: a
// program's start is its name.
std::string withheldCommand(const SystemTools& tools, const SkippedItem& item, bool stopping) {
  switch (item.kind) {
    case SkippedItem::Kind::process: {
      if (!stopping) return item.name;
      const ToolCommand kill = endProcess(tools);
      return joinedWords(kill.words, item.name, kill.tail);
    }
    case SkippedItem::Kind::service: {
      const ToolCommand tool = stopping ? stopService(tools) : startService(tools);
      return joinedWords(tool.words, item.name, tool.tail);
    }
    case SkippedItem::Kind::refusingService:
      break;
  }
  return "uninstall " + item.name;
}

CommandOutcome skippedOutcome(SkippedItem::Reason reason) {
  switch (reason) {
    case SkippedItem::Reason::inUse:
      return kOutcomeInUse;
    case SkippedItem::Reason::notInstalled:
      return kOutcomeNotInstalled;
    case SkippedItem::Reason::protectedName:
      break;
  }
  return kOutcomeProtected;
}

// Notes what the plan left out, counting what is not installed.
void noteSkipped(const SystemTools& tools, ActivityEvent& event, PlugInTally& tally,
                 const std::vector<SkippedItem>& skipped, bool stopping) {
  for (const SkippedItem& item : skipped) {
    event.Commands.push_back({withheldCommand(tools, item, stopping), skippedOutcome(item.reason)});
    if (item.reason == SkippedItem::Reason::notInstalled) ++tally.notInstalled;
  }
}

// The entries' site names, each once, in their order.
std::vector<std::string> sitesOf(std::span<const oneTarget> entries) {
  std::vector<std::string> sites;
  for (const oneTarget& entry : entries) {
    if (std::find(sites.begin(), sites.end(), entry.SiteName) == sites.end()) sites.push_back(entry.SiteName);
  }
  return sites;
}

// A failed inventory is an event of its own; the stop or start goes on
// with what it has, matching nothing against the failed list.
template <class Result>
void noteFailedInventory(AppContext& ctx, const Result& result, const ActivityEvent& during) {
  if (!result.error) return;
  ctx.activity.record(activityEventOf(activity::InventoryFailed{during.Cause, result.error.text()}, during.Sites));
}

}  // namespace

PlugInResult processSvcStop(AppContext& ctx, std::span<const oneTarget> entries, ActivityEvent event,
                            const KeptNames& keep) {
  PlugInResult result{sitesOf(entries), {}, {}};
  PlugInTally& tally = result.tally;
  // A failed inventory leaves its list empty, so nothing matches against it.
  const WmiResult<Win32_Process> processes = getCurrProcess(ctx.wmi);
  const WmiResult<Win32_Service> services = getCurrService(ctx.wmi);
  noteFailedInventory(ctx, processes, event);
  noteFailedInventory(ctx, services, event);
  const StopPlan plan = planStop(entries, processes.list, services.list, keep);
  const SystemTools& tools = ctx.commands.systemTools();
  noteSkipped(tools, event, tally, plan.skipped, true);

  bool removeRefusing = false;
  {
    std::lock_guard<std::mutex> lock(ctx.settingsLock);
    removeRefusing = ctx.settings.RemoveNSSvc;
  }

  if (removeRefusing && !plan.removals.empty()) {
    const UninstallList installed = ctx.installed.getUninstallList();
    noteFailedInventory(ctx, installed, event);
    if (!installed.error) {
      // Uninstallers are not waited for; they run on beside the stops. With
      // this program's own (administrator) rights, which removing a service
      // needs: an uninstaller is the installed program's own command.
      const auto isFile = [&ctx](const std::string& path) {
        return isFilePath(path) && ctx.commands.isProgramFile(path);
      };
      for (const std::string& uninstall : planRemovals(plan.removals, installed.list, isFile)) {
        const StoredCommand command = readUninstallLine(ctx.commands, uninstall);
        if (command.problem != StoredCommand::Problem::none) {
          event.Commands.push_back({uninstall, skippedOutcome(command.problem)});
          continue;
        }
        count(tally, tally.removed, startProgram(ctx.commands, event, command, Rights::program));
      }
    }
  }

  // Services first, so that a service does not start its program again.
  for (const std::string& name : plan.services)
    count(tally, tally.services, runTool(ctx.commands, event, stopService(tools), name));
  for (const std::string& name : plan.processes)
    count(tally, tally.programs, runTool(ctx.commands, event, endProcess(tools), name));

  ctx.activity.record(std::move(event));
  result.notice = stopNotice(result.sites, tally);
  if (tally.any()) toastMessage(ctx, result.notice.title, result.notice.message);
  return result;
}

PlugInResult processSvcStart(AppContext& ctx, std::span<const oneTarget> entries, ActivityEvent event) {
  PlugInResult result = startPlugIns(ctx, entries, event);
  ctx.activity.record(std::move(event));
  if (result.tally.any()) toastMessage(ctx, result.notice.title, result.notice.message);
  return result;
}

PlugInResult startPlugIns(AppContext& ctx, std::span<const oneTarget> entries, ActivityEvent& event) {
  PlugInResult result{sitesOf(entries), {}, {}};
  PlugInTally& tally = result.tally;
  const WmiResult<Win32_Process> processes = getCurrProcess(ctx.wmi);
  const WmiResult<Win32_Service> services = getCurrService(ctx.wmi);
  noteFailedInventory(ctx, processes, event);
  noteFailedInventory(ctx, services, event);
  // Without a list of the services, none is known to be missing.
  const StartPlan plan = planStart(entries, processes.list, services.list, !services.error);
  const SystemTools& tools = ctx.commands.systemTools();
  noteSkipped(tools, event, tally, plan.skipped, false);

  for (const std::string& name : plan.services) {
    const std::optional<CommandOutcome> outcome = runTool(ctx.commands, event, startService(tools), name);
    if (outcome && !outcome->failed()) result.startedServices.push_back(name);
    count(tally, tally.services, outcome);
  }

  for (const auto& [name, commandLine] : plan.programs) {
    const StoredCommand command = readProgramLine(ctx.commands, commandLine);
    // A file that is not there is looked at first: it needs no query.
    if (namesMissingProgram(command)) {
      event.Commands.push_back({commandLine, kOutcomeNotInstalled});
      ++tally.notInstalled;
      continue;
    }
    // Asked again now: a service started above may have launched it.
    if (isRunningProcess(ctx.wmi, name)) continue;
    if (command.problem == StoredCommand::Problem::empty) {
      event.Commands.push_back({name, kOutcomeNoCommandLine});
      continue;
    }
    if (command.problem != StoredCommand::Problem::none) {
      event.Commands.push_back({commandLine, skippedOutcome(command.problem)});
      continue;
    }
    // With the user's rights, as at its usual start at logon: a plug-in's
    // local server must never hand an administrator to a web page.
    const CommandOutcome outcome = startProgram(ctx.commands, event, command, Rights::user);
    if (!outcome.failed()) result.startedPrograms.push_back(name);
    count(tally, tally.programs, outcome);
  }

  result.notice = startNotice(result.sites, tally);
  return result;
}

void stopReleasedSites(AppContext& ctx, const std::vector<std::string>& released,
                       const std::vector<std::string>& stillShown, ActivityEvent event) {
  // The kept names are views into these entries.
  const std::vector<oneTarget> needed = entriesOfSites(ctx.catalogue, stillShown);
  // Also when the sites have since left the catalogue and the list is empty.
  processSvcStop(ctx, entriesOfSites(ctx.catalogue, released), std::move(event), namesOf(needed));
}

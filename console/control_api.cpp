/*
 * Answers the page's control and wizard requests with JSON bodies. Stop and start look up
 * catalogue entries, either all of them or those named in siteNames, and run the plug-in action
 * under the catalogue lock, then tell the watch which sites the page touched. The wizard's
 * inventory reads the session's processes and the current services, may store or clear a snapshot
 * under its own lock, and marks the protected names among them. The stored snapshot is handed back
 * on request, and the full protected-name lists are encoded once and reused.
 */
#include "console/control_api.h"

#include <cstdint>
#include <mutex>

#include "console/action_reply.h"
#include "context/app_context.h"
#include "control/inventory.h"
#include "control/plug_in_control.h"
#include "control/protected_names.h"
#include "data/json_writer.h"
#include "data/site_names.h"
#include "watch/watched_browsers.h"

namespace {

// The protected names among an inventory's, each once, in its order.
struct ProtectedNames {
  std::vector<std::string> Process;
  std::vector<std::string> Service;

  // Hands the visitor each JSON key with its member, in this order; because Self is a template
  // parameter, the one list serves const and mutable records alike.
  template <class Self, class Visitor>
  static void fields(Self& r, Visitor&& v) {
    v("Process", r.Process);
    v("Service", r.Service);
  }
};

// An inventory for the new-site wizard, with the names it never proposes.
struct WizardInventory {
  RecordList<Win32_Process> Process;
  RecordList<Win32_Service> Service;
  ProtectedNames Protected;

  template <class Self, class Visitor>
  static void fields(Self& r, Visitor&& v) {
    v("Process", r.Process);
    v("Service", r.Service);
    v("Protected", r.Protected);
  }
};

// Moves the result's sites and notice into the reply record before encoding it.
std::string actionReply(const char* action, PlugInResult result) {
  return json::encode(actionReplyOf(action, std::move(result.sites), result.tally, std::move(result.notice)));
}

// The page's stop and start of the entries; the watch hears of the sites.
std::string stopFromPage(AppContext& ctx, std::span<const oneTarget> entries, ActivityEvent event) {
  // Copied before the event is moved into the action, since the watch is told of these sites
  // afterwards.
  std::vector<std::string> sites = event.Sites;
  PlugInResult result = processSvcStop(ctx, entries, std::move(event));
  noteSitesFromPage(ctx, sites, true);
  return actionReply("stop", std::move(result));
}

std::string startFromPage(AppContext& ctx, std::span<const oneTarget> entries, ActivityEvent event) {
  std::vector<std::string> sites = event.Sites;
  PlugInResult result = processSvcStart(ctx, entries, std::move(event));
  noteSitesFromPage(ctx, sites, false);
  return actionReply("start", std::move(result));
}

using Operation = std::string (*)(AppContext&, std::span<const oneTarget>, ActivityEvent);

// Undecodable siteNames give the default reply, with an empty body, before any lock is taken.
HttpReply runOnChosen(const HttpRequest& request, AppContext& ctx, Operation operation, const char* why) {
  HttpReply reply;
  const std::optional<std::vector<std::string>> names = decodeSiteNames(request.param("siteNames"));
  if (!names) return reply;

  // Held through the action too, so the entries found cannot change before they are stopped or
  // started.
  std::lock_guard<std::mutex> lock(ctx.catalogueLock);
  const std::vector<oneTarget> chosen = entriesOfSites(ctx.catalogue, *names);
  reply.body = operation(ctx, chosen, activityEvent(why, siteNamesOf(chosen)));
  return reply;
}

}  // namespace

HttpReply allStopAndStart(const HttpRequest& request, AppContext& ctx) {
  HttpReply reply;
  const std::string cmd = request.param("cmd");
  std::lock_guard<std::mutex> lock(ctx.catalogueLock);
  const std::span<const oneTarget> entries = catalogueEntries(ctx.catalogue);
  // Any cmd other than start or stop leaves the body empty.
  if (cmd == "start") {
    reply.body = startFromPage(ctx, entries, activityEvent(cause::allStart, siteNamesOf(entries)));
  } else if (cmd == "stop") {
    reply.body = stopFromPage(ctx, entries, activityEvent(cause::allStop, siteNamesOf(entries)));
  }
  return reply;
}

HttpReply selectStop(const HttpRequest& request, AppContext& ctx) {
  return runOnChosen(request, ctx, stopFromPage, cause::selectStop);
}

HttpReply selectStart(const HttpRequest& request, AppContext& ctx) {
  return runOnChosen(request, ctx, startFromPage, cause::selectStart);
}

HttpReply getProcess(const HttpRequest& request, AppContext& ctx) {
  HttpReply reply;
  const std::string req = request.param("req");

  // The wizard proposes, and the catalogue keeps, only processes of the
  // user's own session: another user's program started meanwhile is not
  // this site's plug-in.
  WmiResult<Win32_Process> processes = getSessionProcess(ctx.wmi, ctx.sessionId);
  WmiResult<Win32_Service> services = getCurrService(ctx.wmi);
  zobProcess inventory;
  // If either query fails, both lists stay empty, so neither the snapshot nor the reply holds half
  // an inventory.
  if (!processes.error && !services.error) {
    inventory.Process = std::move(processes.list);
    inventory.Service = std::move(services.list);
  }
  {
    std::lock_guard<std::mutex> lock(ctx.snapshotLock);
    // start stores a copy, taken before the lists are moved out below; end clears it; any other
    // req leaves the snapshot as it was.
    if (req == "start") {
      ctx.snapshot = inventory;
    } else if (req == "end") {
      ctx.snapshot = zobProcess{};
    }
  }
  // Computed before the lists are moved into the answer.
  ProtectedNames marks{protectedNamesAmong(listItems(inventory.Process)),
                       protectedNamesAmong(listItems(inventory.Service))};
  WizardInventory answer{std::move(inventory.Process), std::move(inventory.Service), std::move(marks)};
  reply.body = json::encode(answer);
  return reply;
}

HttpReply getOldProcess(const HttpRequest&, AppContext& ctx) {
  HttpReply reply;
  std::lock_guard<std::mutex> lock(ctx.snapshotLock);
  // An empty snapshot answers with an empty body rather than with empty lists.
  if (!listItems(ctx.snapshot.Process).empty() || !listItems(ctx.snapshot.Service).empty()) {
    reply.body = json::encode(ctx.snapshot);
  }
  return reply;
}

HttpReply getProtected(const HttpRequest&, AppContext&) {
  // A function-local static, built once on the first call with its initialisation synchronised by
  // the language; later calls copy it into the reply.
  static const std::string body = json::encode(ProtectedNames{
      {protectedProcesses().begin(), protectedProcesses().end()},
      {protectedServices().begin(), protectedServices().end()},
  });
  HttpReply reply;
  reply.body = body;
  return reply;
}

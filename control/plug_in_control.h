#pragma once

// Stopping and starting the plug-ins of catalogue entries: one inventory
// per call, the work tables built in memory, one command per distinct name,
// and one notification with the counts.
//
// Neither call takes a lock of its own: the caller holds the catalogue lock
// (and, for a browser's sites, the browser lock) for the whole call, and the
// entries stay unchanged meanwhile.

#include <span>
#include <string>
#include <vector>

#include "context/activity.h"
#include "context/notice_texts.h"
#include "control/plug_in_plan.h"
#include "data/catalogue.h"

struct AppContext;

// What a stop or a start did: the entries' sites, each once in their
// order, the counts, and the notice's text, also when notifications are
// off. With nothing done, failed or left out no notice is shown, and the
// text is the one that says so.
struct PlugInResult {
  std::vector<std::string> sites;
  PlugInTally tally;
  NoticeText notice;
  // What a start set going, by name: the services whose net start answered
  // 0 and the programs that were started, for a caller that waits for them.
  std::vector<std::string> startedServices;
  std::vector<std::string> startedPrograms;
};

// Each records one activity event: `event` with its cause and sites, and
// every command issued or withheld, with its outcome. A stop leaves the
// kept names running. A start leaves out what is not installed: a program
// whose file is not there, a service the inventory does not hold.
PlugInResult processSvcStop(AppContext& ctx, std::span<const oneTarget> entries, ActivityEvent event,
                            const KeptNames& keep = {});
PlugInResult processSvcStart(AppContext& ctx, std::span<const oneTarget> entries, ActivityEvent event);
// The same start, for a caller that words its own event and notice: the
// commands go into `event`, which is not recorded, and no notice is shown
// (the result's is the start's).
PlugInResult startPlugIns(AppContext& ctx, std::span<const oneTarget> entries, ActivityEvent& event);

// Stops the plug-ins of sites that the watched browsers have let go: each
// process and service that an entry of a site still shown names keeps
// running, and is noted as in use. The caller holds the catalogue lock; the
// watch, which reads the sites still shown, holds the browser lock after it.
void stopReleasedSites(AppContext& ctx, const std::vector<std::string>& released,
                       const std::vector<std::string>& stillShown, ActivityEvent event);

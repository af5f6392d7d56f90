/*
 * Chooses the process a plug-in starts under and waits for one when the program's session has no
 * shell yet. chooseShellParent keeps the candidates of the own session, puts the shell window's
 * owner first, and takes the first with the user's rights, or else says why.
 * ShellParentFinder::find asks again under its mutex until it gets a parent, a refusal or its
 * deadline, and failedAt_ makes the calls that follow a failed wait ask only once.
 */
#include "control/shell_parent.h"

#include <algorithm>

namespace {

std::string pidText(const ShellCandidate& c) { return "PID " + std::to_string(c.processId); }

}  // namespace

ParentChoice chooseShellParent(const std::vector<ShellCandidate>& candidates, std::uint32_t ownSession) {
  std::vector<const ShellCandidate*> own;
  for (const ShellCandidate& c : candidates) {
    if (c.sessionId == ownSession) own.push_back(&c);
  }
  // The stable partition keeps the list's order within each half.
  std::stable_partition(own.begin(), own.end(), [](const ShellCandidate* c) { return c->shellWindow; });

  const std::string session = "세션 " + std::to_string(ownSession);
  if (own.empty()) {
    ParentChoice none;
    none.noneInSession = true;
    none.reason = session + "에 윈도 탐색기(explorer.exe)가 없음";
    // Added only when shells exist, but all in other sessions.
    if (!candidates.empty()) none.reason += " (다른 세션에만 있음)";
    return none;
  }
  for (const ShellCandidate* c : own) {
    if (c->rights == ShellCandidate::Rights::user) return {*c, {}, false};
  }
  // None runs with the user's rights: the preferred one says why.
  const ShellCandidate& first = *own.front();
  ParentChoice refused;
  refused.reason =
      first.rights == ShellCandidate::Rights::elevated
          ? session + "의 윈도 탐색기(" + pidText(first) + ")가 관리자 권한으로 실행 중"
          : session + "의 윈도 탐색기(" + pidText(first) + ")의 권한을 확인하지 못함: " + first.rightsError;
  return refused;
}

ParentChoice ShellParentFinder::find() {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto start = patience_.now();
  const bool quiet = failedAt_ && start - *failedAt_ < patience_.quietAfterFailure;
  // A quiet call's deadline is its start, so the loop asks once.
  const auto end = start + (quiet ? std::chrono::milliseconds(0) : patience_.within);
  for (;;) {
    ParentChoice choice = chooseShellParent(shells_.list(), shells_.ownSession());
    if (choice.parent) {
      failedAt_.reset();
      return choice;
    }
    // A shell that is there but refused stays refused: no wait helps.
    if (!choice.noneInSession || patience_.now() >= end) {
      // A quiet call keeps the earlier failure time, so the quiet span counts from the wait that
      // ran in vain.
      if (choice.noneInSession && !quiet) failedAt_ = patience_.now();
      return choice;
    }
    patience_.pause(patience_.every);
  }
}

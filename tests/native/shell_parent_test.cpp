// The choice of the shell that plug-ins start under, and the wait for one,
// over fakes: Windows' tokens and sessions cannot be staged under Wine.
#include "control/shell_parent.h"

#include <gtest/gtest.h>

namespace {

using Rights = ShellCandidate::Rights;

ShellCandidate shell(std::uint32_t pid, std::uint32_t session, Rights rights, bool window = false) {
  ShellCandidate c;
  c.processId = pid;
  c.sessionId = session;
  c.rights = rights;
  c.shellWindow = window;
  if (rights == Rights::unknown) c.rightsError = "open its token: Access is denied.";
  return c;
}

TEST(ShellParent, OnlyAShellOfThisSessionWithTheUsersRightsIsTaken) {
  const struct {
    const char* what;
    std::vector<ShellCandidate> candidates;
    std::uint32_t chosen;  // 0: none
    std::string reason;
    bool noneInSession;
  } cases[] = {
      {"none at all", {}, 0, "세션 2에 윈도 탐색기(explorer.exe)가 없음", true},
      {"another session's only",
       {shell(10, 1, Rights::user), shell(11, 3, Rights::user, true)},
       0,
       "세션 2에 윈도 탐색기(explorer.exe)가 없음 (다른 세션에만 있음)",
       true},
      {"elevated",
       {shell(20, 2, Rights::elevated, true)},
       0,
       "세션 2의 윈도 탐색기(PID 20)가 관리자 권한으로 실행 중",
       false},
      {"rights unreadable",
       {shell(21, 2, Rights::unknown)},
       0,
       "세션 2의 윈도 탐색기(PID 21)의 권한을 확인하지 못함: open its token: Access is denied.",
       false},
      {"the user's", {shell(10, 1, Rights::user), shell(30, 2, Rights::user)}, 30, "", false},
      // The shell window's owner is the shell; then the explorer.exe's in turn.
      {"the shell window's first", {shell(30, 2, Rights::user), shell(31, 2, Rights::user, true)}, 31, "", false},
      {"an elevated shell window, a user's explorer",
       {shell(31, 2, Rights::elevated, true), shell(32, 2, Rights::user)},
       32,
       "",
       false},
      {"an elevated one and an unreadable one",
       {shell(33, 2, Rights::unknown), shell(34, 2, Rights::elevated, true)},
       0,
       "세션 2의 윈도 탐색기(PID 34)가 관리자 권한으로 실행 중",
       false},
  };
  for (const auto& c : cases) {
    const ParentChoice choice = chooseShellParent(c.candidates, 2);
    EXPECT_EQ(choice.parent ? choice.parent->processId : 0u, c.chosen) << c.what;
    EXPECT_EQ(choice.reason, c.reason) << c.what;
    EXPECT_EQ(choice.noneInSession, c.noneInSession) << c.what;
  }
}

// Shells that appear after so many lists, on a clock that moves only when
// the finder pauses.
class AppearingShells final : public ShellProcesses {
 public:
  int listsBeforeShell = 0;
  Rights rights = Rights::user;
  int lists = 0;
  std::vector<ShellCandidate> list() override {
    if (lists++ < listsBeforeShell) return {};
    return {shell(40, 1, rights)};
  }
  std::uint32_t ownSession() override { return 1; }
};

struct Clock {
  std::chrono::steady_clock::time_point t{};
  ShellParentFinder::Patience patience() {
    ShellParentFinder::Patience p;
    p.now = [this] { return t; };
    p.pause = [this](std::chrono::milliseconds d) { t += d; };
    return p;
  }
  std::chrono::milliseconds elapsed() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(t - std::chrono::steady_clock::time_point{});
  }
};

TEST(ShellParent, TheFinderWaitsAFewSecondsForAShellThatIsNotThereYetAndOnlyOnceInAWhile) {
  using std::chrono::milliseconds;
  const struct {
    const char* what;
    int listsBeforeShell;
    Rights rights;
    bool found;
    int lists;
    milliseconds waited;
  } cases[] = {
      {"there", 0, Rights::user, true, 1, milliseconds(0)},
      {"after a second", 4, Rights::user, true, 5, milliseconds(1000)},
      {"never", 1000, Rights::user, false, 21, milliseconds(5000)},
      // A refused shell stays refused: waiting would not change it.
      {"elevated", 0, Rights::elevated, false, 1, milliseconds(0)},
  };
  for (const auto& c : cases) {
    AppearingShells shells;
    shells.listsBeforeShell = c.listsBeforeShell;
    shells.rights = c.rights;
    Clock clock;
    ShellParentFinder finder(shells, clock.patience());
    EXPECT_EQ(finder.find().parent.has_value(), c.found) << c.what;
    EXPECT_EQ(shells.lists, c.lists) << c.what;
    EXPECT_EQ(clock.elapsed(), c.waited) << c.what;
  }

  // After a wait in vain the next starts ask once, until the quiet time
  // has passed; a shell found ends it.
  AppearingShells shells;
  shells.listsBeforeShell = 1000;
  Clock clock;
  ShellParentFinder finder(shells, clock.patience());
  EXPECT_FALSE(finder.find().parent);
  const int afterWait = shells.lists;
  clock.t += milliseconds(10000);
  EXPECT_FALSE(finder.find().parent);
  EXPECT_EQ(shells.lists, afterWait + 1) << "asked once";
  clock.t += milliseconds(30000);
  EXPECT_FALSE(finder.find().parent);
  EXPECT_EQ(shells.lists, afterWait + 1 + 21) << "waited again";
}

}  // namespace

#pragma once

// The notifications' titles and texts, as the user reads them: the
// program's start, the logon task's setting, the plug-ins' stop and start
// and the browser watch.

#include <cstdint>
#include <string>
#include <vector>

namespace notice {

// The program started without stopping the plug-ins.
inline constexpr const char* startedTitle = "실행안내";
inline constexpr const char* startedText = "바람솔's 하로비가 실행되었습니다.";

// The logon task was made or removed for the setting.
inline constexpr const char* settingDoneTitle = "설정 완료";
inline constexpr const char* logonTaskOnText = "윈도 시작시 자동실행을 설정하였습니다.";
inline constexpr const char* logonTaskOffText =
    "윈도 시작시 자동실행 설정을 해제하였습니다. 이제 윈도시작시 하로비가 자동실행 되지 않습니다.";

// The plug-ins' stop and start, with their counts.
inline constexpr const char* plugInsStopped = "플러그인 정지";
inline constexpr const char* plugInsStarted = "플러그인 실행";

// A site opened with its plug-ins started first.
inline constexpr const char* siteOpenedTitle = "사이트 열기";

// A watched browser showed a catalogued site.
inline constexpr const char* siteSeenTitle = "실시간 감지 - 사이트 감지";
inline constexpr const char* siteSeenText =
    "웹브라우저를 감지하였습니다. 관련된 플러그인을 시작합니다. 잠시만기다리세요...";
// A browser that showed sites closed (its process ended, or its windows).
inline constexpr const char* browserClosedTitle = "실시간 감지 - 사이트 종료";
inline constexpr const char* browserClosedText =
    "웹브라우저가 종료되었습니다. 해당 브라우저가 사용한 플러그인을 중지시킵니다.";
// Sites let go while their browsers run.
inline constexpr const char* sitesReleasedTitle = "실시간 감지 - 사이트 해제";

}  // namespace notice

// What a stop or a start did, by what became of each command: done (the
// program ended or started, the service stopped or started, the
// uninstaller started), failed, or left out as not installed.
struct PlugInTally {
  int programs = 0;  // done
  int services = 0;  // done
  int removed = 0;   // uninstallers started, by a stop
  int failed = 0;
  int notInstalled = 0;
  int done() const { return programs + services + removed; }
  // Something was done, failed or left out: the notice is due.
  bool any() const { return done() + failed + notInstalled > 0; }
  bool operator==(const PlugInTally&) const = default;
};

struct NoticeText {
  std::string title;
  std::string message;
  bool operator==(const NoticeText&) const = default;
};

// The sites as a notice names them: the one site's name (blanks at its
// ends aside), "사이트 N곳" for several, nothing for none.
std::string sitesLabel(const std::vector<std::string>& sites);

// The stop's and the start's notices: the title as it always was; in the
// message a first line with the sites, then the counts of what was done,
// and, when anything failed or was not installed, one more line that says
// how many. With nothing due, the lines the page shows in the notice's
// place.
NoticeText stopNotice(const std::vector<std::string>& sites, const PlugInTally& tally);
NoticeText startNotice(const std::vector<std::string>& sites, const PlugInTally& tally);

// What the opening of a site did, under siteOpenedTitle: the site's name
// on the first line, then what its start did as the start's notice counts
// it, a line when some plug-in was not ready within the wait, and one when
// the address could not be opened.
struct SiteOpeningOutcome {
  std::string site;
  PlugInTally tally;
  int waitSeconds = 0;  // the wait that ran out; 0 when it did not
  bool opened = true;
};
NoticeText siteOpenedNotice(const SiteOpeningOutcome& outcome);

// The detection's text, with a line that names the sites it saw.
std::string siteSeenMessage(const std::vector<std::string>& sites);

// The text of a release of sites that no window has shown for so long.
std::string absenceMessage(std::uint32_t minutes);

#pragma once

// The notifications' titles and texts, as the user reads them: the
// program's start, the logon task's setting, the plug-ins' stop and start
// and the browser watch.

#include <cstdint>
#include <string>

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

// The texts of the stop's and the start's notifications.
std::string stopMessage(int processesEnded, int servicesStopped, int servicesRemoved);
std::string startMessage(int programsStarted, int servicesStarted);

// The text of a release of sites that no window has shown for so long.
std::string absenceMessage(std::uint32_t minutes);

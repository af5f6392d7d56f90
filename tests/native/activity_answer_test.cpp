// The activity as the page and the log get it, for each shape of event.
// The answers and lines below were recorded from /getActivity and
// zobrin.log before events kept their detail and outcomes as values; the
// page's answer may differ from them only by the values added since (each
// command's "Kind", an exit's "ExitCode", a skip's "Reason", a settings
// change's "Settings"), and
// the log's line not at all (but for the skips that the log once quoted
// and now writes bare, as it writes every skip).
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "console/activity_api.h"
#include "context/activity.h"

namespace {

const std::string kSystem = R"(C:\Windows\system32\)";
const std::string kCmd = kSystem + R"(cmd.exe /D /V:OFF /C C:\Windows\system32\)";

ActivityEvent stopped(ActivityEvent event, std::vector<ActivityCommand> commands) {
  event.Commands = std::move(commands);
  return event;
}

TEST(ActivityAnswer, EachShapeReadsAsBeforeAndAddsOnlyEachCommandsKind) {
  const struct {
    ActivityEvent event;
    std::string answered;  // one event of /getActivity, without "Kind"
    std::string logged;    // its line of zobrin.log, timed "T"
  } cases[] =
      {
          {activityEventOf(activity::ConsolePort{40404}),
           R"~({"Time":"T","Cause":"프로그램 시작","Sites":[],"Commands":[],"Text":"프로그램 시작: 관리 페이지 포트 40404"})~",
           R"~(T 프로그램 시작: 관리 페이지 포트 40404)~"},
          {activityEventOf(activity::InstanceNameTaken{"mtx_running_zobrin", false}),
           R"~({"Time":"T","Cause":"다른 프로그램의 실행 표시","Sites":[],"Commands":[],"Text":"다른 프로그램의 실행 표시: 관리자 권한이 없는 다른 프로그램이 mtx_running_zobrin을(를) 먼저 만들어 두었습니다. 실행 중인 하로비가 아니므로 무시하고 실행합니다."})~",
           R"~(T 다른 프로그램의 실행 표시: 관리자 권한이 없는 다른 프로그램이 mtx_running_zobrin을(를) 먼저 만들어 두었습니다. 실행 중인 하로비가 아니므로 무시하고 실행합니다.)~"},
          {activityEventOf(activity::InstanceNameTaken{"mtx_running_zobrin", true}),
           R"~({"Time":"T","Cause":"다른 프로그램의 실행 표시","Sites":[],"Commands":[],"Text":"다른 프로그램의 실행 표시: 관리자 권한이 없는 다른 프로그램이 mtx_running_zobrin을(를) 먼저 만들어 두었습니다. 실행 중인 하로비가 아니므로 무시하고 실행합니다. 두 번째 실행 표시도 다른 프로그램이 가지고 있어, 하로비가 두 번 실행되는 것을 막지 못할 수 있습니다."})~",
           R"~(T 다른 프로그램의 실행 표시: 관리자 권한이 없는 다른 프로그램이 mtx_running_zobrin을(를) 먼저 만들어 두었습니다. 실행 중인 하로비가 아니므로 무시하고 실행합니다. 두 번째 실행 표시도 다른 프로그램이 가지고 있어, 하로비가 두 번 실행되는 것을 막지 못할 수 있습니다.)~"},
          {activityEventOf(activity::CatalogueKeptAside{"zobrin.json"}),
           R"~({"Time":"T","Cause":"사이트 목록 파일 보관","Sites":[],"Commands":[],"Text":"사이트 목록 파일 보관: zobrin.json을(를) 온전히 읽을 수 없어, 처음 저장하기 전에 다른 이름으로 보관합니다."})~",
           R"~(T 사이트 목록 파일 보관: zobrin.json을(를) 온전히 읽을 수 없어, 처음 저장하기 전에 다른 이름으로 보관합니다.)~"},
          {activityEventOf(activity::FileRenewed{"ProcessEvent64.dll"}),
           R"~({"Time":"T","Cause":"파일 갱신","Sites":[],"Commands":[],"Text":"파일 갱신: ProcessEvent64.dll을(를) 이 버전의 파일로 바꿨습니다."})~",
           R"~(T 파일 갱신: ProcessEvent64.dll을(를) 이 버전의 파일로 바꿨습니다.)~"},
          {activityEventOf(
               activity::FileNotRenewed{"ProcessEvent64.dll", false, "cannot write /app/ProcessEvent64.dll"}),
           R"~({"Time":"T","Cause":"파일 갱신 실패","Sites":[],"Commands":[],"Text":"파일 갱신 실패: ProcessEvent64.dll을(를) 이 버전의 파일로 바꾸지 못했습니다(cannot write /app/ProcessEvent64.dll)"})~",
           R"~(T 파일 갱신 실패: ProcessEvent64.dll을(를) 이 버전의 파일로 바꾸지 못했습니다(cannot write /app/ProcessEvent64.dll))~"},
          {activityEventOf(activity::FileNotRenewed{"사용법.html", true, "cannot write /app/사용법.html"}),
           R"~({"Time":"T","Cause":"파일 갱신 실패","Sites":[],"Commands":[],"Text":"파일 갱신 실패: 사용법.html을(를) 이 버전의 파일로 바꾸지 못해, 지금 있는 파일을 그대로 씁니다(cannot write /app/사용법.html)"})~",
           R"~(T 파일 갱신 실패: 사용법.html을(를) 이 버전의 파일로 바꾸지 못해, 지금 있는 파일을 그대로 씁니다(cannot write /app/사용법.html))~"},
          {activityEventOf(
               activity::EventLibraryNotLoaded{"ProcessEvent64.dll", "이 프로그램이 가진 파일과 내용이 다릅니다"}),
           R"~({"Time":"T","Cause":"이벤트 라이브러리 불러오지 않음","Sites":[],"Commands":[],"Text":"이벤트 라이브러리 불러오지 않음: ProcessEvent64.dll을(를) 불러오지 않았습니다(이 프로그램이 가진 파일과 내용이 다릅니다). 브라우저는 창 목록으로만 감시합니다."})~",
           R"~(T 이벤트 라이브러리 불러오지 않음: ProcessEvent64.dll을(를) 불러오지 않았습니다(이 프로그램이 가진 파일과 내용이 다릅니다). 브라우저는 창 목록으로만 감시합니다.)~"},
          {activityEventOf(activity::EventLibraryFailed{"DLL Load failed"}),
           R"~({"Time":"T","Cause":"이벤트 라이브러리 실패","Sites":[],"Commands":[],"Text":"이벤트 라이브러리 실패: DLL Load failed"})~",
           R"~(T 이벤트 라이브러리 실패: DLL Load failed)~"},
          {activityEventOf(activity::TaskbarMissing{}),
           R"~({"Time":"T","Cause":"알림 영역 아이콘 없음","Sites":[],"Commands":[],"Text":"알림 영역 아이콘 없음: 작업 표시줄이 5분 동안 나타나지 않아 아이콘 없이 실행합니다. 관리 페이지는 계속 열 수 있습니다."})~",
           R"~(T 알림 영역 아이콘 없음: 작업 표시줄이 5분 동안 나타나지 않아 아이콘 없이 실행합니다. 관리 페이지는 계속 열 수 있습니다.)~"},
          {activityEventOf(activity::PageNotOpened{"http://127.0.0.1:40404/guide", "no desktop shell to ask"}),
           R"~({"Time":"T","Cause":"페이지 열기 실패","Sites":[],"Commands":[],"Text":"페이지를 열지 못함: http://127.0.0.1:40404/guide: no desktop shell to ask"})~",
           R"~(T 페이지를 열지 못함: http://127.0.0.1:40404/guide: no desktop shell to ask)~"},
          {activityEventOf(activity::OpenFolder{{"."}}),
           R"~({"Time":"T","Cause":"보호되지 않은 폴더","Sites":[],"Commands":[],"Text":"보호되지 않은 폴더: 관리자 권한이 없는 프로그램도 이 폴더의 파일을 바꿀 수 있어, 하로비가 관리자 권한으로 실행하는 것을 바꿔 놓을 수 있습니다. 설치 프로그램은 그런 프로그램이 바꿀 수 없는 곳에 하로비를 설치합니다. (.)"})~",
           R"~(T 보호되지 않은 폴더: 관리자 권한이 없는 프로그램도 이 폴더의 파일을 바꿀 수 있어, 하로비가 관리자 권한으로 실행하는 것을 바꿔 놓을 수 있습니다. 설치 프로그램은 그런 프로그램이 바꿀 수 없는 곳에 하로비를 설치합니다. (.))~"},
          {activityEventOf(activity::BootRunWithheld{}),
           R"~({"Time":"T","Cause":"보호되지 않은 폴더","Sites":[],"Commands":[],"Text":"보호되지 않은 폴더: 관리자 권한이 없는 프로그램도 바꿀 수 있는 폴더에서는 윈도시작시 실행을 켤 수 없습니다. 설치 프로그램으로 설치한 하로비에서 켜 주십시오."})~", R"~(T 보호되지 않은 폴더: 관리자 권한이 없는 프로그램도 바꿀 수 있는 폴더에서는 윈도시작시 실행을 켤 수 없습니다. 설치 프로그램으로 설치한 하로비에서 켜 주십시오.)~"},
          {activityEventOf(activity::LogonTaskRemoved{}),
           R"~({"Time":"T","Cause":"보호되지 않은 폴더","Sites":[],"Commands":[],"Text":"보호되지 않은 폴더: 이 폴더의 하로비를 실행하는 윈도 시작 작업을 지웠습니다."})~",
           R"~(T 보호되지 않은 폴더: 이 폴더의 하로비를 실행하는 윈도 시작 작업을 지웠습니다.)~"},
          {activityEventOf(activity::InventoryFailed{"", "WMI refused"}),
           R"~({"Time":"T","Cause":"목록 조회 실패","Sites":[],"Commands":[],"Text":"목록 조회 실패 (): WMI refused"})~",
           R"~(T 목록 조회 실패 (): WMI refused)~"},
          {activityEventOf(activity::CatalogueNotSaved{"cannot write /zobrin.json"}),
           R"~({"Time":"T","Cause":"사이트 목록 저장 실패","Sites":[],"Commands":[],"Text":"사이트 목록 저장 실패: cannot write /zobrin.json"})~",
           R"~(T 사이트 목록 저장 실패: cannot write /zobrin.json)~"},
          {activityEventOf(activity::SitesImported{2, 2, 2, 0, 0}, {"은행", "카드"}),
           R"~({"Time":"T","Cause":"사이트 가져오기","Sites":["은행","카드"],"Commands":[],"Text":"사이트 가져오기: 2개 추가, 이미 있음 2, 읽을 수 없음 2"})~",
           R"~(T 사이트 가져오기: 2개 추가, 이미 있음 2, 읽을 수 없음 2)~"},
          {activityEventOf(activity::SettingsChanged{{{"BootRun", "켬"},
                                                      {"UseWinNoti", "끔"},
                                                      {"ProbeIE", "끔"},
                                                      {"ProbeChrome", "끔"},
                                                      {"ProbeFirefox", "끔"},
                                                      {"ProbeOldEdge", "끔"},
                                                      {"ProbeWhale", "끔"}}}),
           R"~({"Time":"T","Cause":"설정 변경","Sites":[],"Commands":[],"Text":"설정 변경: BootRun 켬, UseWinNoti 끔, ProbeIE 끔, ProbeChrome 끔, ProbeFirefox 끔, ProbeOldEdge 끔, ProbeWhale 끔"})~",
           R"~(T 설정 변경: BootRun 켬, UseWinNoti 끔, ProbeIE 끔, ProbeChrome 끔, ProbeFirefox 끔, ProbeOldEdge 끔, ProbeWhale 끔)~"},
          {activityEvent(cause::exitProgram),
           R"~({"Time":"T","Cause":"프로그램 종료","Sites":[],"Commands":[],"Text":"프로그램 종료"})~",
           R"~(T 프로그램 종료)~"},
          {activityEvent(cause::siteAdded, {"홈택스"}),
           R"~({"Time":"T","Cause":"사이트 추가","Sites":["홈택스"],"Commands":[],"Text":"사이트 추가: 홈택스"})~",
           R"~(T 사이트 추가: "홈택스")~"},
          {activityEvent(cause::stopWithheld, {"홈택스"}),
           R"~({"Time":"T","Cause":"정지 보류 (다른 브라우저가 사이트 표시 중)","Sites":["홈택스"],"Commands":[],"Text":"정지 보류 (다른 브라우저가 사이트 표시 중): 홈택스"})~",
           R"~(T 정지 보류 (다른 브라우저가 사이트 표시 중): "홈택스")~"},
          {stopped(activityEvent(cause::allStop, {"은행"}),
                   {{kSystem + R"(taskkill.exe /IM svchost.exe /F /FI "SESSION eq 1")", kOutcomeProtected},
                    {kSystem + "net.exe stop RpcSs", kOutcomeProtected},
                    {R"(C:\V\uninst.exe)", CommandOutcome::error(R"(start C:\V\uninst.exe: access denied)")},
                    {kCmd + "net.exe stop Vsvc", CommandOutcome::exited(2)},
                    {kSystem + "net.exe stop bad\nname", kOutcomeNotHandedOver},
                    {kCmd + R"(taskkill.exe /IM agent.exe /F /FI "SESSION eq 1")", CommandOutcome::exited(0)}}),
           R"~({"Time":"T","Cause":"전체 정지","Sites":["은행"],"Commands":[{"Command":"C:\\Windows\\system32\\taskkill.exe /IM svchost.exe /F /FI \"SESSION eq 1\"","Outcome":"skipped: protected","Failed":false},{"Command":"C:\\Windows\\system32\\net.exe stop RpcSs","Outcome":"skipped: protected","Failed":false},{"Command":"C:\\V\\uninst.exe","Outcome":"start C:\\V\\uninst.exe: access denied","Failed":true},{"Command":"C:\\Windows\\system32\\cmd.exe /D /V:OFF /C C:\\Windows\\system32\\net.exe stop Vsvc","Outcome":"exit 2","Failed":true},{"Command":"C:\\Windows\\system32\\net.exe stop bad\nname","Outcome":"skipped: cannot be handed over","Failed":false},{"Command":"C:\\Windows\\system32\\cmd.exe /D /V:OFF /C C:\\Windows\\system32\\taskkill.exe /IM agent.exe /F /FI \"SESSION eq 1\"","Outcome":"exit 0","Failed":false}],"Text":"전체 정지: 은행 (명령 6개, 실패 2개)"})~", R"~(T 전체 정지: "은행" (명령 6개, 실패 2개) | "C:\\Windows\\system32\\taskkill.exe /IM svchost.exe /F /FI \"SESSION eq 1\"" -> skipped: protected | "C:\\Windows\\system32\\net.exe stop RpcSs" -> skipped: protected | "C:\\V\\uninst.exe" -> "start C:\\V\\uninst.exe: access denied" | "C:\\Windows\\system32\\cmd.exe /D /V:OFF /C C:\\Windows\\system32\\net.exe stop Vsvc" -> exit 2 | "C:\\Windows\\system32\\net.exe stop bad name" -> skipped: cannot be handed over | "C:\\Windows\\system32\\cmd.exe /D /V:OFF /C C:\\Windows\\system32\\taskkill.exe /IM agent.exe /F /FI \"SESSION eq 1\"" -> exit 0)~"},
          {stopped(activityEvent(cause::selectStart),
                   {{R"("C:\Program Files\AhnLab\Safe Transaction\StSess.exe" /s)", kOutcomeStarted},
                    {R"("C:\Program Files\V\agent.exe" -tray "a b" x\"y)", kOutcomeStarted},
                    {R"("C:\V\agent run.exe" run)", kOutcomeStarted},
                    {R"(C:\V\t.bat a" & other INJECTED & "b)", kOutcomeNotExe},
                    {R"("C:\V\t.cmd" x)", kOutcomeNotExe},
                    {R"(C:\V\agent -x)", kOutcomeNotExe},
                    {R"(C:\V\gone.exe -x)", kOutcomeProgramNotFound},
                    {"agent.exe -x", kOutcomeProgramNotFound},
                    {R"("C:\Program Files\V\agent.exe -x)", kOutcomeUnclosedQuote}}),
           R"~({"Time":"T","Cause":"선택 시작","Sites":[],"Commands":[{"Command":"\"C:\\Program Files\\AhnLab\\Safe Transaction\\StSess.exe\" /s","Outcome":"started","Failed":false},{"Command":"\"C:\\Program Files\\V\\agent.exe\" -tray \"a b\" x\\\"y","Outcome":"started","Failed":false},{"Command":"\"C:\\V\\agent run.exe\" run","Outcome":"started","Failed":false},{"Command":"C:\\V\\t.bat a\" \u0026 other INJECTED \u0026 \"b","Outcome":"skipped: not an .exe program","Failed":false},{"Command":"\"C:\\V\\t.cmd\" x","Outcome":"skipped: not an .exe program","Failed":false},{"Command":"C:\\V\\agent -x","Outcome":"skipped: not an .exe program","Failed":false},{"Command":"C:\\V\\gone.exe -x","Outcome":"skipped: program not found","Failed":false},{"Command":"agent.exe -x","Outcome":"skipped: program not found","Failed":false},{"Command":"\"C:\\Program Files\\V\\agent.exe -x","Outcome":"skipped: unclosed quote","Failed":false}],"Text":"선택 시작 (명령 9개)"})~",
           R"~(T 선택 시작 (명령 9개) | "\"C:\\Program Files\\AhnLab\\Safe Transaction\\StSess.exe\" /s" -> started | "\"C:\\Program Files\\V\\agent.exe\" -tray \"a b\" x\\\"y" -> started | "\"C:\\V\\agent run.exe\" run" -> started | "C:\\V\\t.bat a\" & other INJECTED & \"b" -> skipped: not an .exe program | "\"C:\\V\\t.cmd\" x" -> skipped: not an .exe program | "C:\\V\\agent -x" -> skipped: not an .exe program | "C:\\V\\gone.exe -x" -> skipped: program not found | "agent.exe -x" -> skipped: program not found | "\"C:\\Program Files\\V\\agent.exe -x" -> skipped: unclosed quote)~"},
          {stopped(activityEvent("사이트가 10분 동안 보이지 않음", {"KB국민은행"}),
                   {{kSystem + R"(taskkill.exe /IM shared.exe /F /FI "SESSION eq 1")", kOutcomeInUse},
                    {kCmd + R"(taskkill.exe /IM kbguard.exe /F /FI "SESSION eq 1")", CommandOutcome::exited(0)}}),
           R"~({"Time":"T","Cause":"사이트가 10분 동안 보이지 않음","Sites":["KB국민은행"],"Commands":[{"Command":"C:\\Windows\\system32\\taskkill.exe /IM shared.exe /F /FI \"SESSION eq 1\"","Outcome":"skipped: in use","Failed":false},{"Command":"C:\\Windows\\system32\\cmd.exe /D /V:OFF /C C:\\Windows\\system32\\taskkill.exe /IM kbguard.exe /F /FI \"SESSION eq 1\"","Outcome":"exit 0","Failed":false}],"Text":"사이트가 10분 동안 보이지 않음: KB국민은행 (명령 2개)"})~",
           R"~(T 사이트가 10분 동안 보이지 않음: "KB국민은행" (명령 2개) | "C:\\Windows\\system32\\taskkill.exe /IM shared.exe /F /FI \"SESSION eq 1\"" -> skipped: in use | "C:\\Windows\\system32\\cmd.exe /D /V:OFF /C C:\\Windows\\system32\\taskkill.exe /IM kbguard.exe /F /FI \"SESSION eq 1\"" -> exit 0)~"},
          {stopped(activityEvent(std::string(cause::siteSeen) + " (msedge.exe)", {"홈택스"}),
                   {{R"(C:\plugins\veraport.exe)", kOutcomeStarted}}),
           R"~({"Time":"T","Cause":"브라우저에서 사이트 감지 (msedge.exe)","Sites":["홈택스"],"Commands":[{"Command":"C:\\plugins\\veraport.exe","Outcome":"started","Failed":false}],"Text":"브라우저에서 사이트 감지 (msedge.exe): 홈택스 (명령 1개)"})~",
           R"~(T 브라우저에서 사이트 감지 (msedge.exe): "홈택스" (명령 1개) | "C:\\plugins\\veraport.exe" -> started)~"},
      };
  const std::regex kind(R"~(,"Kind":"(exit|started|skipped|error)")~");
  const std::regex added(R"~(,"ExitCode":\d+|,"Reason":"[^"]*"|,"Settings":\[[^\]]*\])~");
  for (auto c : cases) {
    c.event.Time = "T";
    const std::string answer = encodeActivity({c.event});
    EXPECT_EQ(std::regex_replace(std::regex_replace(answer, kind, ""), added, ""), "{\"Events\":[" + c.answered + "]}")
        << c.answered;
    EXPECT_EQ(activityLogLine(c.event), c.logged + "\n");
    // Each command's kind stands after its flag, as its outcome's own.
    std::vector<std::string> kinds, expected;
    for (std::sregex_iterator k(answer.begin(), answer.end(), kind), end; k != end; ++k) kinds.push_back((*k)[1]);
    for (const ActivityCommand& command : c.event.Commands) expected.push_back(outcomeKindName(command.Outcome.kind));
    EXPECT_EQ(kinds, expected) << c.answered;
  }
}

// The kind of each outcome, as the page gets it beside the outcome's text.
TEST(ActivityAnswer, AnErrorThatReadsLikeAnExitIsAnError) {
  ActivityEvent event = activityEvent(cause::selectStart);
  event.Time = "T";
  event.Commands = {{"a", CommandOutcome::exited(3)},
                    {"b", kOutcomeStarted},
                    {"c", kOutcomeProtected},
                    {"d", CommandOutcome::error("exit code of C:\\V\\d.exe: access denied")}};
  EXPECT_EQ(encodeActivity({event}),
            R"~({"Events":[{"Time":"T","Cause":"선택 시작","Sites":[],"Commands":[)~"
            R"~({"Command":"a","Outcome":"exit 3","Failed":true,"Kind":"exit","ExitCode":3},)~"
            R"~({"Command":"b","Outcome":"started","Failed":false,"Kind":"started"},)~"
            R"~({"Command":"c","Outcome":"skipped: protected","Failed":false,"Kind":"skipped","Reason":"protected"},)~"
            R"~({"Command":"d","Outcome":"exit code of C:\\V\\d.exe: access denied","Failed":true,"Kind":"error"}],)~"
            R"~("Text":"선택 시작 (명령 4개, 실패 2개)"}]})~");
}

// The values that the page words outcomes and settings from, beside the
// texts: an error whose program file is missing says so whatever its text.
TEST(ActivityAnswer, OutcomesAndSettingsCarryTheValuesThePageWords) {
  ActivityEvent start = activityEvent(cause::selectStart);
  start.Time = "T";
  start.Commands = {{"a", CommandOutcome::exited(0)},
                    {"b", CommandOutcome::fileMissing("start C:\\V\\b.exe: 지정된 파일을 찾을 수 없습니다.")},
                    {"c", CommandOutcome::error("start C:\\V\\c.exe: access denied")},
                    {"d", kOutcomeNoCommandLine}};
  EXPECT_EQ(
      encodeActivity({start}),
      R"~({"Events":[{"Time":"T","Cause":"선택 시작","Sites":[],"Commands":[)~"
      R"~({"Command":"a","Outcome":"exit 0","Failed":false,"Kind":"exit","ExitCode":0},)~"
      R"~({"Command":"b","Outcome":"start C:\\V\\b.exe: 지정된 파일을 찾을 수 없습니다.","Failed":true,"Kind":"error",)~"
      R"~("Reason":"program not found"},)~"
      R"~({"Command":"c","Outcome":"start C:\\V\\c.exe: access denied","Failed":true,"Kind":"error"},)~"
      R"~({"Command":"d","Outcome":"skipped: no command line","Failed":false,"Kind":"skipped","Reason":"no command line"}],)~"
      R"~("Text":"선택 시작 (명령 4개, 실패 2개)"}]})~");
  EXPECT_EQ(activityLogLine(start).find("program not found"), std::string::npos) << "the log keeps the error's text";

  ActivityEvent settings =
      activityEventOf(activity::SettingsChanged{{{"DetectWeb", "끔"}, {"ReleaseAfterMinutes", "30분"}}});
  settings.Time = "T";
  EXPECT_EQ(encodeActivity({settings}),
            R"~({"Events":[{"Time":"T","Cause":"설정 변경","Sites":[],"Commands":[],)~"
            R"~("Text":"설정 변경: DetectWeb 끔, ReleaseAfterMinutes 30분",)~"
            R"~("Settings":[{"Name":"DetectWeb","Value":"끔"},{"Name":"ReleaseAfterMinutes","Value":"30분"}]}]})~");
}

}  // namespace

#pragma once

// What the program did: each stop and start with its cause, its sites and
// the commands it issued, and the other events a user may look for when a
// plug-in "did not start". The newest events are kept in memory for the
// page; each is also appended as one line to a log file, by a writer thread
// of its own, so that no caller waits for the disk.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "context/activity_detail.h"

class FileSystem;

constexpr const char* kActivityLogFileName = "zobrin.log";
// At exit the lines not yet written get this long, then are dropped.
constexpr std::chrono::milliseconds kActivityExitWait{200};

// What became of one command: it ran and exited with a code, it was
// started and not waited for, it was skipped for a reason of the
// program's own, or it could not run, with the error's text.
struct CommandOutcome {
  enum class Kind { exit, started, skipped, error };
  Kind kind = Kind::started;
  std::uint32_t exitCode = 0;  // of an exit
  std::string text;            // the reason of a skip, the text of an error
  bool missingFile = false;    // of an error: the program's file is not there

  static CommandOutcome exited(std::uint32_t code) { return {Kind::exit, code, {}}; }
  static CommandOutcome started() { return {Kind::started, 0, {}}; }
  static CommandOutcome skipped(std::string reason) { return {Kind::skipped, 0, std::move(reason)}; }
  static CommandOutcome error(std::string text) { return {Kind::error, 0, std::move(text)}; }
  static CommandOutcome fileMissing(std::string text) { return {Kind::error, 0, std::move(text), true}; }

  // It ran and failed (an exit status other than 0), or could not run; a
  // command that was skipped did not fail.
  bool failed() const { return kind == Kind::error || (kind == Kind::exit && exitCode != 0); }
  bool operator==(const CommandOutcome&) const = default;
};

// "exit N", "started", "skipped: " and the reason, or the error's text.
std::string outcomeText(const CommandOutcome& outcome);
// "exit", "started", "skipped" or "error".
const char* outcomeKindName(CommandOutcome::Kind kind);

struct ActivityCommand {
  std::string Command;  // as run, or as it would have run
  CommandOutcome Outcome;
  bool operator==(const ActivityCommand&) const = default;
};

struct ActivityEvent {
  std::string Time;  // local, with its offset from UTC
  std::string Cause;
  std::vector<std::string> Sites;
  std::vector<ActivityCommand> Commands;
  // What there is to say beyond the cause and the sites.
  ActivityDetail Detail;
  bool operator==(const ActivityEvent&) const = default;
};

// An event of the cause with its sites.
ActivityEvent activityEvent(std::string cause, std::vector<std::string> sites = {});
// An event that says `detail`, of the cause that says it.
ActivityEvent activityEventOf(ActivityDetail detail, std::vector<std::string> sites = {});

// The causes, as the page and the log show them.
namespace cause {
inline constexpr const char* startUp = "프로그램 시작";
inline constexpr const char* startUpStop = "시작 시 전체 정지";
inline constexpr const char* allStop = "전체 정지";
inline constexpr const char* allStart = "전체 시작";
inline constexpr const char* selectStop = "선택 정지";
inline constexpr const char* selectStart = "선택 시작";
inline constexpr const char* siteSeen = "브라우저에서 사이트 감지";
inline constexpr const char* browserClosed = "브라우저 종료";
inline constexpr const char* windowsGone = "브라우저 창 모두 닫힘";
inline constexpr const char* stopWithheld = "정지 보류 (다른 브라우저가 사이트 표시 중)";
inline constexpr const char* inventoryFailed = "목록 조회 실패";
inline constexpr const char* exitProgram = "프로그램 종료";
inline constexpr const char* eventLibraryFailed = "이벤트 라이브러리 실패";
inline constexpr const char* eventLibraryNotLoaded = "이벤트 라이브러리 불러오지 않음";
inline constexpr const char* catalogueKeptAside = "사이트 목록 파일 보관";
inline constexpr const char* settingsChanged = "설정 변경";
inline constexpr const char* siteAdded = "사이트 추가";
inline constexpr const char* siteDeleted = "사이트 삭제";
inline constexpr const char* siteUrlChanged = "사이트 주소 변경";
inline constexpr const char* sitesImported = "사이트 가져오기";
inline constexpr const char* catalogueNotSaved = "사이트 목록 저장 실패";
inline constexpr const char* trayIconMissing = "알림 영역 아이콘 없음";
inline constexpr const char* fileRenewed = "파일 갱신";
inline constexpr const char* fileNotRenewed = "파일 갱신 실패";
inline constexpr const char* pageNotOpened = "페이지 열기 실패";
inline constexpr const char* openFolder = "보호되지 않은 폴더";
inline constexpr const char* instanceNameTaken = "다른 프로그램의 실행 표시";
inline constexpr const char* siteOpened = "사이트 열기";
}  // namespace cause

// The outcomes of a command that the program words itself.
inline const CommandOutcome kOutcomeStarted = CommandOutcome::started();
inline const CommandOutcome kOutcomeProtected = CommandOutcome::skipped("protected");
// A site that a watched browser still shows needs it.
inline const CommandOutcome kOutcomeInUse = CommandOutcome::skipped("in use");
inline const CommandOutcome kOutcomeNotHandedOver = CommandOutcome::skipped("cannot be handed over");
inline const CommandOutcome kOutcomeNoCommandLine = CommandOutcome::skipped("no command line");
// A stored command line whose program this start does not run: it names no
// .exe (a .bat, a .cmd, a file without extension), the file is not there,
// or the quote around its program is left open.
inline const CommandOutcome kOutcomeNotExe = CommandOutcome::skipped("not an .exe program");
inline const CommandOutcome kOutcomeProgramNotFound = CommandOutcome::skipped("program not found");
inline const CommandOutcome kOutcomeUnclosedQuote = CommandOutcome::skipped("unclosed quote");
// A start left it out: the program's file is not there, or the service is
// not among the installed ones.
inline const CommandOutcome kOutcomeNotInstalled = CommandOutcome::skipped("not installed");

// The event's one-line reading, as the page shows it: what its detail
// says, or else the cause, the sites, the count of commands and of those
// that failed.
std::string activityText(const ActivityEvent& event);
// The event as one line of the log file, newline included: its time and
// reading, then " | " and each command with " -> " and its outcome. Each
// site, each command and each error's text is in double quotes, with '"'
// and '\' escaped by a backslash there and in the rest of the line, so
// that no name can pass for a separator; an exit, a start and a skip are
// the program's own words and stand bare. Line breaks and other control
// characters inside become blanks.
std::string activityLogLine(const ActivityEvent& event);

class ActivityLog {
 public:
  static constexpr std::size_t kKept = 500;
  static constexpr std::uint64_t kRotateAt = 1u << 20;   // bytes; the file then becomes <name>.1
  static constexpr std::size_t kMaxPendingLines = 2000;  // waiting while the disk is stuck; older ones go
  // A refused append is tried so many times, this far apart, before its
  // lines wait for the next write.
  static constexpr int kAppendTries = 3;
  static constexpr std::chrono::milliseconds kAppendRetryPause{50};

  using Clock = std::function<std::chrono::system_clock::time_point()>;
  explicit ActivityLog(Clock clock = std::chrono::system_clock::now);
  ~ActivityLog();
  ActivityLog(const ActivityLog&) = delete;
  ActivityLog& operator=(const ActivityLog&) = delete;

  // Keeps the event, timed now. Never waits for the disk; any thread, any
  // lock held.
  void record(ActivityEvent event);

  // The kept events, newest first.
  std::vector<ActivityEvent> newestFirst() const;

  // From now on events also go to the file, those kept since the start
  // first. Called once.
  void writeTo(FileSystem& fs, std::string path);

  // Gives the writer at most `within` for the lines not yet written, then
  // drops them and stops writing.
  void finish(std::chrono::milliseconds within);

 private:
  struct Writer;

  Clock clock_;
  mutable std::mutex mutex_;
  std::deque<ActivityEvent> events_;  // oldest first
  std::shared_ptr<Writer> writer_;
};

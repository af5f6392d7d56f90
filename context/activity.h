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

class FileSystem;

constexpr const char* kActivityLogFileName = "zobrin.log";
// At exit the lines not yet written get this long, then are dropped.
constexpr std::chrono::milliseconds kActivityExitWait{200};

struct ActivityCommand {
  std::string Command;  // as run, or as it would have run
  std::string Outcome;  // "exit N", "started", "skipped: ..." or the error
  // It ran and failed (an exit status other than 0), or could not run; a
  // command that was skipped did not fail.
  bool Failed = false;

  template <class Self, class Visitor>
  static void fields(Self& r, Visitor&& v) {
    v("Command", r.Command);
    v("Outcome", r.Outcome);
    v("Failed", r.Failed);
  }
  bool operator==(const ActivityCommand&) const = default;
};

struct ActivityEvent {
  std::string Time;  // local, with its offset from UTC
  std::string Cause;
  std::vector<std::string> Sites;
  std::vector<ActivityCommand> Commands;
  std::string Text;  // the event in one line

  template <class Self, class Visitor>
  static void fields(Self& r, Visitor&& v) {
    v("Time", r.Time);
    v("Cause", r.Cause);
    v("Sites", r.Sites);
    v("Commands", r.Commands);
    v("Text", r.Text);
  }
  bool operator==(const ActivityEvent&) const = default;
};

struct ActivityList {
  std::vector<ActivityEvent> Events;  // newest first

  template <class Self, class Visitor>
  static void fields(Self& r, Visitor&& v) {
    v("Events", r.Events);
  }
};

// An event of the cause with its sites and, where its reading is more than
// the cause and sites say, its text.
ActivityEvent activityEvent(std::string cause, std::vector<std::string> sites = {}, std::string text = {});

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
inline constexpr const char* sitesImported = "사이트 가져오기";
inline constexpr const char* catalogueNotSaved = "사이트 목록 저장 실패";
inline constexpr const char* trayIconMissing = "알림 영역 아이콘 없음";
inline constexpr const char* fileRenewed = "파일 갱신";
inline constexpr const char* fileNotRenewed = "파일 갱신 실패";
inline constexpr const char* pageNotOpened = "페이지 열기 실패";
inline constexpr const char* openFolder = "보호되지 않은 폴더";
inline constexpr const char* instanceNameTaken = "다른 프로그램의 실행 표시";
}  // namespace cause

// The outcomes of a command.
inline constexpr const char* kOutcomeStarted = "started";
inline constexpr const char* kOutcomeProtected = "skipped: protected";
// A site that a watched browser still shows needs it.
inline constexpr const char* kOutcomeInUse = "skipped: in use";
inline constexpr const char* kOutcomeNotHandedOver = "skipped: cannot be handed over";
inline constexpr const char* kOutcomeNoCommandLine = "skipped: no command line";
// A stored command line whose program this start does not run: it names no
// .exe (a .bat, a .cmd, a file without extension), the file is not there,
// or the quote around its program is left open.
inline constexpr const char* kOutcomeNotExe = "skipped: not an .exe program";
inline constexpr const char* kOutcomeProgramNotFound = "skipped: program not found";
inline constexpr const char* kOutcomeUnclosedQuote = "skipped: unclosed quote";
std::string exitOutcome(std::uint32_t exitCode);

// The event's one-line reading: the cause, the sites, the count of
// commands and of those that failed.
std::string activityText(const ActivityEvent& event);
// The event as one line of the log file, newline included: its time and
// text (its reading, when it has no text of its own yet), then " | " and
// each command with " -> " and its outcome. Each site, each command and
// each outcome that is not the program's own wording ("exit N", "started", "skipped: ...") is in double quotes, with
// '"' and '\' escaped by a backslash there and in the rest of the line, so
// that no name can pass for a separator. Line breaks and other control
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

  // Keeps the event, timed now; an empty Text is made from the rest. Never
  // waits for the disk; any thread, any lock held.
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

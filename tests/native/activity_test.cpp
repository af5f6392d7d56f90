// The activity record: the kept events, their one-line readings, and the
// log file's writer with a disk that fails or hangs.
#include "context/activity.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "base/local_time.h"
#include "tests/native/memory_fs.h"

namespace {

using namespace std::chrono_literals;

// Every event gets the system clock's epoch as its time, so the lines written by the tests below
// start with "1970-01-01T00:00:00+00:00", as the later tests check.
ActivityLog fixedClockLog() {
  return ActivityLog([] { return std::chrono::system_clock::time_point{}; });
}

// The offset is in minutes east of UTC. For example, 9 * 60 = 540 minutes takes 12:00 to 21:00,
// and -(3 * 60 + 30) = -210 minutes takes it to 08:30.
TEST(LocalTime, TheTextCarriesTheOffsetEastOrWest) {
  const auto at = std::chrono::system_clock::time_point{} + 1797336000s;  // 2026-12-15T12:00:00Z
  EXPECT_EQ(timeTextWithOffset(at, 9 * 60), "2026-12-15T21:00:00+09:00");
  EXPECT_EQ(timeTextWithOffset(at, -(3 * 60 + 30)), "2026-12-15T08:30:00-03:30");
  EXPECT_EQ(timeTextWithOffset(at, 0), "2026-12-15T12:00:00+00:00");
  EXPECT_EQ(timeTextWithOffset(at, 14 * 60), "2026-12-16T02:00:00+14:00") << "the date turns over";
}

// The 501 records, read back from "c500" down to "c1", hold exactly 500 events, so one past kKept
// pushes out only the first.
TEST(Activity, KeepsTheNewest500NewestFirstAndReadsEachInOneLine) {
  ActivityLog log = fixedClockLog();
  for (int i = 0; i < 501; ++i) log.record(activityEvent("c" + std::to_string(i)));
  const std::vector<ActivityEvent> events = log.newestFirst();
  // This is an ASSERT so that front() and back() below are never called on an empty vector.
  ASSERT_EQ(events.size(), ActivityLog::kKept);
  EXPECT_EQ(events.front().Cause, "c500");
  EXPECT_EQ(events.back().Cause, "c1") << "the oldest went";
  // Only the length of the time text is checked, against the 25-character form with its offset.
  EXPECT_EQ(events.front().Time.size(), std::string("1970-01-01T00:00:00+00:00").size());

  ActivityEvent stop = activityEvent("전체 정지", {"국세청", "은행"});
  // The count follows each command's outcome: an exit other than 0 and an
  // error failed, a skip did not.
  stop.Commands = {{"cmd.exe /D /V:OFF /C net stop \"Svc\"", CommandOutcome::exited(2)},
                   {"taskkill /IM svchost.exe /F", kOutcomeProtected},
                   {"C:\\V\\agent.exe", kOutcomeStarted},
                   {"cmd.exe /D /V:OFF /C taskkill /IM \"a.exe\" /F", CommandOutcome::exited(0)},
                   {"bad\nname", CommandOutcome::error("cannot find the program\r\nbad")}};
  // The page's reading is the cause, a colon, the sites joined by ", " without quotes, then the
  // command count and, when there are any, the failures in parentheses.
  EXPECT_EQ(activityText(stop), "전체 정지: 국세청, 은행 (명령 5개, 실패 2개)");
  // With no sites and no commands, the reading is the bare cause, with no colon or parentheses.
  EXPECT_EQ(activityText(activityEvent("프로그램 종료")), "프로그램 종료");
  ActivityEvent timed = stop;
  timed.Time = "T";
  // A Detail takes the place of the cause-and-sites reading, but the copied commands stay.
  timed.Detail = activity::CatalogueNotSaved{"a\tb"};
  EXPECT_EQ(activityText(timed), "사이트 목록 저장 실패: a\tb") << "a detail reads as it says, without the sites";
  // In the log, the tab in the detail becomes a blank. Each command follows " | " as a quoted text
  // with its quotes and backslashes escaped, then " -> " and its outcome. The error's "\r\n"
  // becomes two blanks, and the line ends in one "\n".
  EXPECT_EQ(
      activityLogLine(timed),
      R"(T 사이트 목록 저장 실패: a b | "cmd.exe /D /V:OFF /C net stop \"Svc\"" -> exit 2 | "taskkill /IM svchost.exe /F" -> skipped: )"
      R"(protected | "C:\\V\\agent.exe" -> started | "cmd.exe /D /V:OFF /C taskkill /IM \"a.exe\" /F" -> exit 0 | )"
      R"("bad name" -> "cannot find the program  bad")"
      "\n");
  // The reading made from the sites names them in quotes in the log; the
  // page's text stays as it was.
  stop.Time = "T";
  // Keeping only the first command, which exited with 2, makes both counts 1.
  stop.Commands.resize(1);
  // Without a Detail, the log line quotes each site, while activityText above does not.
  EXPECT_EQ(activityLogLine(stop),
            R"(T 전체 정지: "국세청", "은행" (명령 1개, 실패 1개) | "cmd.exe /D /V:OFF /C net stop \"Svc\"" -> exit 2)"
            "\n");
}

// A reader of the log by its rules: outside double quotes " | " parts the
// records and " -> " a command from its outcome; a backslash takes the
// character after it as it is. The first part's quoted texts are its sites.
struct ReadLine {
  // These are the quoted texts of the line's first part, which are the event's sites.
  std::vector<std::string> sites;
  // Each pair is a command and its outcome, as read by the value lambda below.
  std::vector<std::pair<std::string, std::string>> commands;
};

// The reader fails the current test through EXPECT rather than throwing, and it still returns what
// it could read.
ReadLine readLogLine(std::string_view line) {
  // The line must end in exactly one "\n". That newline is stripped before parsing.
  EXPECT_EQ(line.substr(line.size() - 1), "\n");
  line.remove_suffix(1);
  EXPECT_EQ(line.find('\n'), std::string_view::npos) << "one line";
  // Each part of the line, split at " -> ": its quoted texts and the rest.
  struct Half {
    std::vector<std::string> quoted;
    std::string bare;
  };
  // It starts with one part that holds one empty half. A " | " opens a new part, and a " -> "
  // opens a new half in the current part.
  std::vector<std::vector<Half>> parts(1, std::vector<Half>(1));
  bool inQuotes = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    // The half is looked up again on each character, because emplace_back on parts or halves may
    // move the elements.
    Half& half = parts.back().back();
    // Inside quotes, half.quoted is never empty, because the opening quote added an entry.
    std::string& into = inQuotes ? half.quoted.back() : half.bare;
    // An escaped character is taken as it is, even a quote or a separator. A backslash in the last
    // position falls through to the final branch and is kept.
    if (line[i] == '\\' && i + 1 < line.size()) {
      into += line[++i];
    } else if (line[i] == '"') {
      inQuotes = !inQuotes;
      // Only an opening quote starts a new quoted text. The closing quote adds nothing.
      if (inQuotes) half.quoted.emplace_back();
    } else if (!inQuotes && line.substr(i, 3) == " | ") {
      parts.emplace_back(1);
      // Adding 2 here, plus the loop's increment, skips the three characters of " | ".
      i += 2;
    } else if (!inQuotes && line.substr(i, 4) == " -> ") {
      parts.back().emplace_back();
      // Adding 3 here, plus the loop's increment, skips the four characters of " -> ".
      i += 3;
    } else {
      into += line[i];
    }
  }
  EXPECT_FALSE(inQuotes) << "every quote closed";
  // The first part must have no " -> " outside quotes, so no name inside the reading can pose as
  // an outcome.
  EXPECT_EQ(parts.front().size(), 1u) << "no outcome in the text";
  // A value is one quoted text alone, or the program's own words.
  const auto value = [](const Half& half) {
    if (half.quoted.size() == 1 && half.bare.empty()) return half.quoted.front();
    EXPECT_TRUE(half.quoted.empty()) << half.bare;
    return half.bare;
  };
  // The bare text of the first part holds the time, the cause and the counts, and it is not
  // checked here.
  ReadLine read{parts.front().front().quoted, {}};
  for (std::size_t i = 1; i < parts.size(); ++i) {
    EXPECT_EQ(parts[i].size(), 2u) << "a command and its outcome";
    // The guard keeps indexing inside a part that the expectation above already failed.
    if (parts[i].size() == 2) read.commands.emplace_back(value(parts[i][0]), value(parts[i][1]));
  }
  return read;
}

// Each name is put wherever a site name can appear: as a site, inside a quoted command, as a
// command, and in an error's text. It must read back whole, with each line break turned into one
// blank.
TEST(Activity, ANameInTheLogCannotPassForTheLinesOwnParts) {
  const struct {
    std::string name, readBack;  // line breaks of every kind read back as blanks
  } cases[] = {
      {"국세청", "국세청"},
      {"a | b", "a | b"},
      {"x -> y", "x -> y"},
      {"s\" | \"net stop x\" -> exit 0", "s\" | \"net stop x\" -> exit 0"},
      {"a\", \"b", "a\", \"b"},
      {"가 (명령 1개)", "가 (명령 1개)"},
      {"\"", "\""},
      {"\\", "\\"},
      {"끝\\", "끝\\"},
      {"\\\"", "\\\""},
      {"", ""},
      {"a\nb\r\nc\td", "a b  c d"},
      {"a\xE2\x80\xA8"
       "b\xE2\x80\xA9"
       "c\xC2\x85"
       "d",
       "a b c d"},
      {"\n | \"", "  | \""},
  };
  for (const auto& c : cases) {
    // A second site, "다음", makes the ", " between the quoted sites part of what is read back.
    ActivityEvent event = activityEvent("선택 정지", {c.name, "다음"});
    event.Commands = {{"cmd.exe /D /V:OFF /C net stop \"" + c.name + "\"", CommandOutcome::exited(2)},
                      {c.name, CommandOutcome::error("cannot find the program " + c.name)},
                      {"taskkill /IM " + c.name, kOutcomeProtected}};
    event.Time = "2026-12-15T21:00:00+09:00";
    // The line is read back by the rules of readLogLine, not compared byte for byte, so what is
    // checked is the escaping.
    const ReadLine read = readLogLine(activityLogLine(event));
    // If a quote or separator in the name were not escaped, the name would split into more sites
    // or merge with "다음".
    EXPECT_EQ(read.sites, (std::vector<std::string>{c.readBack, "다음"})) << c.name;
    EXPECT_EQ(read.commands, (std::vector<std::pair<std::string, std::string>>{
                                 {"cmd.exe /D /V:OFF /C net stop \"" + c.readBack + "\"", "exit 2"},
                                 {c.readBack, "cannot find the program " + c.readBack},
                                 {"taskkill /IM " + c.readBack, "skipped: protected"}}))
        << c.name;
  }
}

// Whether the log quotes an outcome follows its kind alone: an error's text
// is quoted whatever it begins with, as it may carry a program's name; an
// exit, a start and a skip are the program's own words.
TEST(Activity, TheLogQuotesAnOutcomeByItsKindNotByItsText) {
  // Each case pairs an outcome with what it is expected to write after " -> ".
  const struct {
    CommandOutcome outcome;
    std::string written;  // after " -> "
  } cases[] = {
      {CommandOutcome::exited(0), "exit 0"},
      {CommandOutcome::exited(2), "exit 2"},
      {CommandOutcome::exited(4294967295u), "exit 4294967295"},
      {kOutcomeStarted, "started"},
      {kOutcomeProtected, "skipped: protected"},
      {kOutcomeInUse, "skipped: in use"},
      {kOutcomeNotExe, "skipped: not an .exe program"},
      {kOutcomeUnclosedQuote, "skipped: unclosed quote"},
      // The runner's own error texts, and errors that read like the
      // program's words.
      {CommandOutcome::error(R"(exit code of C:\V\a | b.exe: access denied)"),
       R"("exit code of C:\\V\\a | b.exe: access denied")"},
      {CommandOutcome::error("exit 0"), R"("exit 0")"},
      {CommandOutcome::error("exit 0 | \"x\" -> exit 0"), R"("exit 0 | \"x\" -> exit 0")"},
      {CommandOutcome::error("started"), R"("started")"},
      {CommandOutcome::error("skipped: protected"), R"("skipped: protected")"},
      {CommandOutcome::error("skipped: \\\" -> x"), R"("skipped: \\\" -> x")"},
      {CommandOutcome::error("사용자 권한으로 시작하지 못함: 세션 1에 윈도 탐색기(explorer.exe)가 없음"),
       R"("사용자 권한으로 시작하지 못함: 세션 1에 윈도 탐색기(explorer.exe)가 없음")"},
      {CommandOutcome::error("exit\r\n2\x85\xE2\x80\xA8."), "\"exit  2\x85 .\""},
      {CommandOutcome::error(""), R"("")"},
  };
  // The log line is built for a single command whose outcome is taken from each case in turn.
  for (const auto& c : cases) {
    ActivityEvent event = activityEvent("선택 시작", {"은행"});
    event.Time = "T";
    event.Commands = {{"C:\\V\\a.exe", c.outcome}};
    const std::string line = activityLogLine(event);
    // The failure count in the expected line comes from failed() itself, so this test checks how
    // outcomes are quoted, not which outcomes fail.
    EXPECT_EQ(line, R"(T 선택 시작: "은행" (명령 1개)" + std::string(c.outcome.failed() ? ", 실패 1개" : "") +
                        R"() | "C:\\V\\a.exe" -> )" + c.written + "\n")
        << outcomeText(c.outcome);
    // Read back by the log's rules, the outcome is its text, whole.
    if (c.outcome.kind == CommandOutcome::Kind::error && c.outcome.text.find_first_of("\r\n\x85") == std::string::npos) {
      // This branch is reached only for error texts with no CR, LF or 0x85 byte, since the log
      // turns those breaks into blanks and the text could not read back whole.
      const ReadLine read = readLogLine(line);
      ASSERT_EQ(read.commands.size(), 1u) << line;
      EXPECT_EQ(read.commands[0].second, c.outcome.text) << line;
    }
  }
}

// The log starts 10 bytes under kRotateAt, and an older generation is already in ".1".
TEST(Activity, TheLogGetsEveryLineInOrderAndTurnsOverAtOneMebibyte) {
  MemoryFileSystem fs;
  const std::string log = "/zobrin.log";
  fs.files[log] = std::string(ActivityLog::kRotateAt - 10, 'x');  // an earlier run's
  fs.files[log + ".1"] = "the generation before";
  {
    ActivityLog activity = fixedClockLog();
    // This event is recorded before writeTo and is still written, because the writer takes up the
    // events already kept.
    activity.record(activityEvent("before the writer"));
    activity.writeTo(fs, log);
    for (int i = 0; i < 3; ++i) activity.record(activityEvent("e" + std::to_string(i)));
    activity.finish(5s);
  }
  // The first line is 44 bytes: 25 for the time, a blank, 17 for the cause and "\n". It does not
  // fit in the 10 bytes left, so the full file replaces ".1" and the older generation is gone.
  EXPECT_EQ(fs.files[log + ".1"].size(), ActivityLog::kRotateAt - 10) << "the full file became the one generation";
  const std::string lines = fs.files[log];
  // Offset 26 is the 25-character time plus one blank, so this event is the first line of the new
  // file.
  EXPECT_EQ(lines.find("before the writer"), 26u);
  EXPECT_LT(lines.find("e0"), lines.find("e1"));
  EXPECT_LT(lines.find("e1"), lines.find("e2"));
  // The file has four lines: the one recorded before writeTo and the three after it.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 4);

  // A file below the limit is appended to.
  const std::size_t size = lines.size();
  // The file is now under the limit, so a second log on the same path appends to it instead of
  // turning it over.
  ActivityLog more = fixedClockLog();
  more.writeTo(fs, log);
  more.record(activityEvent("next run"));
  more.finish(5s);
  EXPECT_EQ(fs.files[log].substr(0, size), lines);
  EXPECT_NE(fs.files[log].find("next run", size), std::string::npos);
}

TEST(Activity, ALogThatCannotBeWrittenLosesOnlyItsLines) {
  MemoryFileSystem fs;
  // Every write to the log path fails, so the writer has nowhere to put its lines.
  fs.failWrites.insert("/zobrin.log");
  ActivityLog activity = fixedClockLog();
  activity.writeTo(fs, "/zobrin.log");
  for (int i = 0; i < 10; ++i) activity.record(activityEvent("e"));
  activity.finish(5s);
  // The writer's failure costs only the file. All ten events stay in memory.
  EXPECT_EQ(activity.newestFirst().size(), 10u);
  EXPECT_EQ(fs.files.count("/zobrin.log"), 0u);
  // Recording after finish() still keeps the event in memory.
  activity.record(activityEvent("after the end"));
  EXPECT_EQ(activity.newestFirst().size(), 11u) << "events are kept after the writer ended";
}

TEST(Activity, AGenerationThatCannotMoveAsideKeepsTheLogAtItsLimit) {
  MemoryFileSystem fs;
  const std::string log = "/zobrin.log";
  const std::string full(ActivityLog::kRotateAt - 10, 'x');
  fs.files[log] = full;
  fs.files[log + ".1"] = "held open by a viewer";
  // Writes to ".1" fail, so the full log cannot be moved aside.
  fs.failWrites.insert(log + ".1");
  {
    ActivityLog activity = fixedClockLog();
    activity.writeTo(fs, log);
    for (int i = 0; i < 3; ++i) activity.record(activityEvent("e" + std::to_string(i)));
    activity.finish(5s);
  }
  // When the file cannot turn over, the new lines are dropped rather than growing the file past
  // its limit.
  EXPECT_EQ(fs.files[log], full) << "nothing past the limit";
  EXPECT_EQ(fs.files[log + ".1"], "held open by a viewer");

  fs.failWrites.clear();
  ActivityLog later = fixedClockLog();
  later.writeTo(fs, log);
  later.record(activityEvent("free again"));
  later.finish(5s);
  // Once ".1" can be written, the next run turns the full file over as usual.
  EXPECT_EQ(fs.files[log + ".1"], full);
  EXPECT_NE(fs.files[log].find("free again"), std::string::npos);
}

// Appends that are refused until the test allows them, over files in memory.
class RefusingFileSystem final : public FileSystem {
 public:
  // These fields are atomic because the writer's thread calls appendFile while the test thread
  // reads and changes them.
  std::atomic<bool> refuse{true};
  std::atomic<int> refused{0};
  std::atomic<int> refuseFirst{0};  // when set, only so many appends are refused
  MemoryFileSystem files;

  // Every call except appendFile passes through to the MemoryFileSystem in files.
  std::optional<std::string> readFile(const std::string& p) override { return files.readFile(p); }
  Error replaceFile(const std::string& p, std::string_view b, bool x) override { return files.replaceFile(p, b, x); }
  Error createNewFile(const std::string& p, std::string_view b, bool x) override { return files.createNewFile(p, b, x); }
  Error writePrivateFile(const std::string& p, std::string_view b) override { return files.writePrivateFile(p, b); }
  bool isExistFile(const std::string& p) override { return files.isExistFile(p); }
  bool isPlainFile(const std::string& p) override { return files.isPlainFile(p); }
  Error removeFile(const std::string& p) override { return files.removeFile(p); }
  Error appendFile(const std::string& p, std::string_view b) override {
    // When refuseFirst is positive, the count decides: only the first refuseFirst appends are
    // refused. Otherwise, refuse decides.
    if (refuseFirst > 0 ? refused < refuseFirst : refuse.load()) {
      ++refused;
      return Error::of("open " + p + ": the process cannot access the file");
    }
    return files.appendFile(p, b);
  }
  std::optional<std::uint64_t> fileSize(const std::string& p) override { return files.fileSize(p); }
  Error renameFile(const std::string& f, const std::string& t) override { return files.renameFile(f, t); }
  std::string join(const std::string& d, const std::string& n) const override { return files.join(d, n); }
};

TEST(Activity, LinesThatARefusedFileCouldNotTakeComeLaterWithACountOfThoseGivenUp) {
  RefusingFileSystem fs;
  // The test records six events more than can wait for the file, so some of them must be given up.
  const int total = static_cast<int>(ActivityLog::kMaxPendingLines) + 6;
  ActivityLog activity = fixedClockLog();
  activity.writeTo(fs, "/zobrin.log");
  for (int i = 0; i < total; ++i) activity.record(activityEvent("e" + std::to_string(i)));
  while (fs.refused < ActivityLog::kAppendTries) std::this_thread::sleep_for(10ms);
  // The file opens up only after the writer has used kAppendTries refused appends.
  fs.refuse = false;
  // This event is recorded after the file opens up, so it has to come after everything the writer
  // held back.
  activity.record(activityEvent("once it is free"));
  activity.finish(10s);

  const std::string text = fs.files.files["/zobrin.log"];
  const std::size_t lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  // The note line reads the time, then " 활동 기록 ", then the count of lines given up.
  const std::size_t note = text.find(" 활동 기록 ");
  ASSERT_NE(note, std::string::npos) << "more waited than the file could be given";
  // stoul reads the leading digits after the marker, which is the count of lines given up.
  const std::size_t given = std::stoul(text.substr(note + std::string(" 활동 기록 ").size()));
  EXPECT_EQ(text.substr(0, note), "1970-01-01T00:00:00+00:00") << "timed as the line after it";
  // The note itself is one of the lines. Written lines, minus the note, plus those given up equal
  // the total plus the one event recorded after the release.
  EXPECT_EQ(lines - 1 + given, static_cast<std::size_t>(total) + 1) << "every line written or counted";
  EXPECT_NE(text.find("e" + std::to_string(total - 1) + "\n"), std::string::npos) << "the newest are kept";
  EXPECT_LT(text.find("e" + std::to_string(total - 1) + "\n"), text.find("once it is free"));
  // The lines given up are the oldest ones, so "e0" is not in the file.
  EXPECT_EQ(text.find("e0\n"), std::string::npos) << "the oldest were given up";
}

TEST(Activity, AnAppendRefusedOnceGoesThroughAtTheNextTry) {
  RefusingFileSystem fs;
  // Only the first append is refused, so the second try goes through.
  fs.refuseFirst = 1;
  fs.files.files["/zobrin.log"] = "earlier\n";
  ActivityLog activity = fixedClockLog();
  activity.writeTo(fs, "/zobrin.log");
  activity.record(activityEvent("first"));
  activity.finish(5s);
  EXPECT_EQ(fs.refused, 1);
  // The line is appended exactly once after the refusal, with no duplicate.
  EXPECT_EQ(fs.files.files["/zobrin.log"], "earlier\n1970-01-01T00:00:00+00:00 first\n");
}

TEST(Activity, TheLineBreaksOfUnicodeBecomeBlanksInTheLog) {
  ActivityEvent event = activityEvent("c");
  event.Time = "T";
  // The UTF-8 line and paragraph separators and NEL each become a blank. The no-break space C2 A0
  // stays as it is.
  event.Detail = activity::EventLibraryFailed{"a\xE2\x80\xA8" "b\xE2\x80\xA9" "c\xC2\x85" "d\xC2\xA0" "e"};
  EXPECT_EQ(activityLogLine(event), "T 이벤트 라이브러리 실패: a b c d\xC2\xA0" "e\n")
      << "the no-break space is no line break";
}

// A disk that does not answer: each append waits until the test lets it go.
class HangingFileSystem final : public FileSystem {
 public:
  std::optional<std::string> readFile(const std::string&) override { return std::nullopt; }
  Error replaceFile(const std::string&, std::string_view, bool) override { return Error::none(); }
  Error createNewFile(const std::string&, std::string_view, bool) override { return Error::none(); }
  Error writePrivateFile(const std::string&, std::string_view) override { return Error::none(); }
  bool isExistFile(const std::string&) override { return false; }
  bool isPlainFile(const std::string&) override { return false; }
  Error removeFile(const std::string&) override { return Error::none(); }
  // Each append counts itself and keeps its bytes. It then wakes any waiter and blocks until
  // release() is called.
  Error appendFile(const std::string&, std::string_view bytes) override {
    std::unique_lock<std::mutex> lock(mutex);
    ++appends;
    written += bytes;
    changed.notify_all();
    // The predicate wait ignores spurious wakeups. Every append made after release() returns at
    // once.
    changed.wait(lock, [&] { return released; });
    // The returned count lets the test see when the blocked writer has come back.
    ++returned;
    changed.notify_all();
    return Error::none();
  }
  std::optional<std::uint64_t> fileSize(const std::string&) override { return 0; }
  Error renameFile(const std::string&, const std::string&) override { return Error::none(); }
  std::string join(const std::string& dir, const std::string& name) const override { return dir + "/" + name; }

  // This call frees every append that is waiting and every later one.
  void release() {
    std::lock_guard<std::mutex> lock(mutex);
    released = true;
    changed.notify_all();
  }
  // The test blocks until the writer has entered at least n appends.
  void awaitAppends(int n) {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return appends >= n; });
  }

  // One mutex guards all of the fields below.
  std::mutex mutex;
  std::condition_variable changed;
  bool released = false;
  int appends = 0;
  int returned = 0;
  std::string written;
};

// fs is declared outside the block, so it outlives the ActivityLog whose writer is still blocked
// in it.
TEST(Activity, AHungDiskNeitherHoldsUpTheRecordsNorTheEnd) {
  HangingFileSystem fs;
  {
    ActivityLog activity = fixedClockLog();
    activity.writeTo(fs, "zobrin.log");
    activity.record(activityEvent("first"));
    // This wait ensures the writer is stuck in its first append before the queueing begins.
    fs.awaitAppends(1);
    // The writer hangs in its first write: these only queue.
    for (int i = 0; i < 3000; ++i) activity.record(activityEvent("queued"));
    // Records go on into memory while the writer is stuck, still capped at kKept.
    EXPECT_EQ(activity.newestFirst().size(), ActivityLog::kKept);
    activity.finish(200ms);  // comes back with the writer still stuck
    // An event recorded after finish() is kept in memory only.
    activity.record(activityEvent("after the end"));
  }
  // This release lets the left-behind writer's first append return.
  fs.release();
  // The writer, left behind, ends after its write without writing more.
  std::unique_lock<std::mutex> lock(fs.mutex);
  fs.changed.wait(lock, [&] { return fs.returned == 1; });
  lock.unlock();
  // The pause gives the writer time to make a second append if it would, so that the count below
  // could catch it.
  std::this_thread::sleep_for(50ms);
  lock.lock();
  EXPECT_EQ(fs.appends, 1);
  // None of the queued lines reach the disk.
  EXPECT_EQ(fs.written.find("queued"), std::string::npos) << "lines not written by the end are dropped";
}

}  // namespace

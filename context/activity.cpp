#include "context/activity.h"

#include <optional>
#include <utility>

#include "base/local_time.h"
#include "data/file_system.h"

ActivityEvent activityEvent(std::string cause, std::vector<std::string> sites) {
  ActivityEvent event;
  event.Cause = std::move(cause);
  event.Sites = std::move(sites);
  return event;
}

ActivityEvent activityEventOf(ActivityDetail detail, std::vector<std::string> sites) {
  ActivityEvent event = activityEvent(causeOf(detail), std::move(sites));
  event.Detail = std::move(detail);
  return event;
}

std::string outcomeText(const CommandOutcome& outcome) {
  switch (outcome.kind) {
    case CommandOutcome::Kind::exit:
      return "exit " + std::to_string(outcome.exitCode);
    case CommandOutcome::Kind::started:
      return "started";
    case CommandOutcome::Kind::skipped:
      return "skipped: " + outcome.text;
    case CommandOutcome::Kind::error:
      break;
  }
  return outcome.text;
}

const char* outcomeKindName(CommandOutcome::Kind kind) {
  switch (kind) {
    case CommandOutcome::Kind::exit:
      return "exit";
    case CommandOutcome::Kind::started:
      return "started";
    case CommandOutcome::Kind::skipped:
      return "skipped";
    case CommandOutcome::Kind::error:
      break;
  }
  return "error";
}

namespace {

// The event's reading, its own words written by `own` and each site by
// `site`.
template <class OwnWriter, class SiteWriter>
void appendReading(std::string& text, const ActivityEvent& event, OwnWriter&& own, SiteWriter&& site) {
  own(text, event.Cause);
  if (!event.Sites.empty()) {
    text += ": ";
    for (std::size_t i = 0; i < event.Sites.size(); ++i) {
      if (i) text += ", ";
      site(text, event.Sites[i]);
    }
  }
  if (!event.Commands.empty()) {
    std::size_t failed = 0;
    for (const ActivityCommand& c : event.Commands) failed += c.Outcome.failed() ? 1 : 0;
    text += " (명령 " + std::to_string(event.Commands.size()) + "개";
    if (failed) text += ", 실패 " + std::to_string(failed) + "개";
    text += ")";
  }
}

}  // namespace

std::string activityText(const ActivityEvent& event) {
  const bool hasDetail = !std::holds_alternative<std::monostate>(event.Detail);
  if (hasDetail && !detailFollowsReading(event.Detail)) return detailText(event.Detail);
  std::string text;
  const auto plain = [](std::string& out, const std::string& piece) { out += piece; };
  appendReading(text, event, plain, plain);
  if (hasDetail) text += ", " + detailText(event.Detail);
  return text;
}

namespace {

// Control characters and the line breaks of Unicode (U+0085, U+2028,
// U+2029, which some viewers break at) become blanks; '"' and '\\' are
// escaped with a backslash, so that a bare '"' always opens or closes a
// name.
void appendOneLine(std::string& line, std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (text.substr(i, 2) == "\xC2\x85") {
      line += ' ';
      ++i;
    } else if (text.substr(i, 3) == "\xE2\x80\xA8" || text.substr(i, 3) == "\xE2\x80\xA9") {
      line += ' ';
      i += 2;
    } else if (c == '"' || c == '\\') {
      line += '\\';
      line += c;
    } else {
      line += (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? ' ' : c;
    }
  }
}

// A name, or any text that may hold one, in double quotes: whatever it
// holds, a reader tells it from the line's own " | ", " -> " and ", ".
void appendQuoted(std::string& line, std::string_view text) {
  line += '"';
  appendOneLine(line, text);
  line += '"';
}

// The line that tells of lines the file never got, timed as the line after
// it.
std::string lostLinesNote(std::size_t lost, const std::string& next) {
  return next.substr(0, next.find(' ')) + " 활동 기록 " + std::to_string(lost) + "줄을 로그 파일에 쓰지 못했습니다\n";
}

}  // namespace

std::string activityLogLine(const ActivityEvent& event) {
  std::string line;
  appendOneLine(line, event.Time);
  line += ' ';
  // Without a detail the event reads as its cause and sites, and the sites
  // go in quotes; a detail is worded by the program, and stands bare.
  if (std::holds_alternative<std::monostate>(event.Detail)) {
    appendReading(line, event, appendOneLine, appendQuoted);
  } else if (detailFollowsReading(event.Detail)) {
    appendReading(line, event, appendOneLine, appendQuoted);
    line += ", ";
    appendOneLine(line, detailText(event.Detail));
  } else {
    appendOneLine(line, detailText(event.Detail));
  }
  for (const ActivityCommand& c : event.Commands) {
    line += " | ";
    appendQuoted(line, c.Command);
    line += " -> ";
    // An error's text may carry a program's name, whatever it begins with.
    if (c.Outcome.kind == CommandOutcome::Kind::error) {
      appendQuoted(line, c.Outcome.text);
    } else {
      appendOneLine(line, outcomeText(c.Outcome));
    }
  }
  line += '\n';
  return line;
}

// The writer's state is shared with its thread, so that a thread left
// behind in a stuck write outlives the log without harm.
struct ActivityLog::Writer {
  std::mutex mutex;
  std::condition_variable wake;
  std::condition_variable idle;
  std::deque<std::string> pending;
  bool busy = false;
  bool finished = false;  // nothing more is taken; the thread ends once idle
  std::thread thread;

  FileSystem* fs = nullptr;
  std::string path;
  std::optional<std::uint64_t> size;  // of the file, as last known
  // The thread's own: the lines the file has not taken yet, oldest first,
  // and how many were given up meanwhile.
  std::deque<std::string> held;
  std::size_t lost = 0;
  std::size_t dropped = 0;  // under the lock: lines that the full queue turned away

  void run() {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      wake.wait(lock, [&] { return !pending.empty() || finished; });
      if (pending.empty()) break;
      std::deque<std::string> lines;
      lines.swap(pending);
      lost += std::exchange(dropped, 0);
      busy = true;
      lock.unlock();
      write(std::move(lines));
      lock.lock();
      busy = false;
      idle.notify_all();
    }
  }

  // Called by the thread only. Lines that the file cannot take now wait for
  // the next write, the newest kMaxPendingLines of them; those given up are
  // counted in the next line that the file takes.
  void write(std::deque<std::string> lines) {
    for (std::string& line : lines) held.push_back(std::move(line));
    while (held.size() > kMaxPendingLines) {
      held.pop_front();
      ++lost;
    }
    std::string batch = lost ? lostLinesNote(lost, held.front()) : std::string();
    for (const std::string& line : held) batch += line;

    if (!size) size = fs->fileSize(path).value_or(0);
    if (*size > 0 && *size + batch.size() > kRotateAt) {
      // Past the limit only once the full file has moved aside: a
      // generation held open by a viewer would let the log grow without end.
      if (fs->renameFile(path, path + ".1").failed()) return;
      size = 0;
    }
    // A reader that shares the file for reading only refuses it for a
    // moment; a few tries, then the lines wait.
    for (int attempt = 1;; ++attempt) {
      if (!fs->appendFile(path, batch).failed()) break;
      if (attempt == kAppendTries) {
        size.reset();  // asked again before the next write
        return;
      }
      std::this_thread::sleep_for(kAppendRetryPause);
    }
    *size += batch.size();
    held.clear();
    lost = 0;
  }
};

ActivityLog::ActivityLog(Clock clock) : clock_(std::move(clock)), writer_(std::make_shared<Writer>()) {}

ActivityLog::~ActivityLog() { finish(std::chrono::milliseconds(200)); }

void ActivityLog::record(ActivityEvent event) {
  event.Time = localTimeText(clock_());
  std::string line = activityLogLine(event);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back(std::move(event));
    if (events_.size() > kKept) events_.pop_front();
  }
  std::lock_guard<std::mutex> lock(writer_->mutex);
  if (writer_->finished) return;
  // While the disk is stuck the newest lines wait, and the oldest go.
  if (writer_->pending.size() >= kMaxPendingLines) {
    writer_->pending.pop_front();
    ++writer_->dropped;
  }
  writer_->pending.push_back(std::move(line));
  writer_->wake.notify_one();
}

std::vector<ActivityEvent> ActivityLog::newestFirst() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return {events_.rbegin(), events_.rend()};
}

void ActivityLog::writeTo(FileSystem& fs, std::string path) {
  std::lock_guard<std::mutex> lock(writer_->mutex);
  if (writer_->thread.joinable() || writer_->finished) return;
  writer_->fs = &fs;
  writer_->path = std::move(path);
  writer_->thread = std::thread([writer = writer_] { writer->run(); });
}

void ActivityLog::finish(std::chrono::milliseconds within) {
  std::unique_lock<std::mutex> lock(writer_->mutex);
  if (writer_->finished) return;
  writer_->finished = true;
  writer_->wake.notify_one();
  const bool started = writer_->thread.joinable();
  const bool done =
      !started || writer_->idle.wait_for(lock, within, [&] { return writer_->pending.empty() && !writer_->busy; });
  writer_->pending.clear();
  lock.unlock();
  if (!started) return;
  // An idle writer ends at once; one stuck in the disk is left to its write.
  if (done) {
    writer_->thread.join();
  } else {
    writer_->thread.detach();
  }
}

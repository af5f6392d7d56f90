// The event library's worker: jobs posted from any thread run one after
// another on its thread, a post never waits for a job, and a stop waits for
// the job that runs and drops the rest. Also run under ThreadSanitizer.
#include "ProcessEventDLL/event_worker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Waits are cut off after a minute, so that a worker that runs its jobs on
// the poster's thread, or never, fails the test instead of hanging it. No
// test counts on how long anything takes.
constexpr auto kHangGuard = 60s;

// Jobs wait at it until the test opens it.
class Gate {
 public:
  void open() {
    const std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  bool wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, kHangGuard, [this] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
};

// What the jobs did, in order, and on which threads.
class Record {
 public:
  void add(std::string entry) {
    const std::lock_guard<std::mutex> lock(mutex_);
    entries_.push_back(std::move(entry));
    threads_.push_back(std::this_thread::get_id());
    changed_.notify_all();
  }
  // True once there are at least `count` entries.
  bool waitFor(std::size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, kHangGuard, [&] { return entries_.size() >= count; });
  }
  std::vector<std::string> entries() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return entries_;
  }
  std::vector<std::thread::id> threads() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return threads_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> entries_;
  std::vector<std::thread::id> threads_;
};

// A job that waits at the gate and tells whether the gate let it through.
EventWorker::Job blocked(Record& record, Gate& gate, const std::string& name) {
  return [&record, &gate, name] {
    record.add(name + " begins");
    record.add(gate.wait() ? name + " ends" : name + " gave up waiting");
  };
}

TEST(EventWorker, PostsReturnWhileAJobIsBlockedAndTheJobsRunInTheirOrderOnOneThread) {
  EventWorker worker;
  ASSERT_TRUE(worker.start());
  Record record;
  Gate gate;
  ASSERT_TRUE(worker.post(blocked(record, gate, "a")));
  for (const char* name : {"b", "c"}) {
    ASSERT_TRUE(worker.post([&record, name] { record.add(name); }));
  }
  ASSERT_TRUE(record.waitFor(1));
  EXPECT_EQ(record.entries(), std::vector<std::string>{"a begins"}) << "nothing passes the blocked job";

  gate.open();
  ASSERT_TRUE(record.waitFor(4));
  EXPECT_EQ(record.entries(), (std::vector<std::string>{"a begins", "a ends", "b", "c"}));
  const std::vector<std::thread::id> threads = record.threads();
  EXPECT_EQ(threads, std::vector<std::thread::id>(4, threads.front()));
  EXPECT_NE(threads.front(), std::this_thread::get_id());
  worker.stop();
}

TEST(EventWorker, JobsPostedFromSeveralThreadsAllRunEachThreadsInItsOrder) {
  constexpr int kThreads = 4;
  constexpr int kJobs = 200;
  EventWorker worker;
  ASSERT_TRUE(worker.start());
  Record record;
  std::vector<std::thread> posters;
  for (int t = 0; t < kThreads; ++t) {
    posters.emplace_back([&, t] {
      for (int j = 0; j < kJobs; ++j) {
        EXPECT_TRUE(worker.post([&record, t, j] { record.add(std::to_string(t) + " " + std::to_string(j)); }));
      }
    });
  }
  for (std::thread& p : posters) p.join();
  ASSERT_TRUE(record.waitFor(kThreads * kJobs));
  worker.stop();

  std::vector<int> next(kThreads, 0);
  for (const std::string& entry : record.entries()) {
    const int t = std::stoi(entry.substr(0, entry.find(' ')));
    EXPECT_EQ(std::stoi(entry.substr(entry.find(' ') + 1)), next[t]++) << "thread " << t;
  }
  EXPECT_EQ(next, std::vector<int>(kThreads, kJobs));
}

// A started worker running job a, which waits at the gate, with one job
// queued behind it.
struct BusyWorker {
  EventWorker worker;
  Record record;
  Gate gate;
  bool begun() {
    return worker.start() && worker.post(blocked(record, gate, "a")) &&
           worker.post([this] { record.add("queued behind a"); }) && record.waitFor(1);
  }
};

TEST(EventWorker, AStopWaitsForTheRunningJobDropsTheQueuedOnesAndTheWorkerStartsAgain) {
  BusyWorker busy;
  ASSERT_TRUE(busy.begun());
  EventWorker& worker = busy.worker;
  Record& record = busy.record;
  Gate& gate = busy.gate;

  std::thread stopping([&] {
    worker.stop();
    record.add("stop returned");
  });
  // The stop has begun once the worker refuses jobs; those that it took
  // meanwhile are dropped with the rest.
  while (worker.post([&record] { record.add("posted during the stop"); })) std::this_thread::yield();
  gate.open();
  stopping.join();
  EXPECT_EQ(record.entries(), (std::vector<std::string>{"a begins", "a ends", "stop returned"}));

  EXPECT_FALSE(worker.post([&record] { record.add("posted after the stop"); }));
  ASSERT_TRUE(worker.start());
  ASSERT_TRUE(worker.post([&record] { record.add("after the new start"); }));
  ASSERT_TRUE(record.waitFor(4));
  worker.stop();
  worker.stop();  // harmless twice
  EXPECT_EQ(record.entries().back(), "after the new start");
  EXPECT_EQ(record.entries().size(), 4u);
}

TEST(EventWorker, ACloseDropsTheQueuedJobsAtOnceAndLeavesTheRunningOneToTheStop) {
  BusyWorker busy;
  ASSERT_TRUE(busy.begun());
  EventWorker& worker = busy.worker;
  Record& record = busy.record;
  Gate& gate = busy.gate;

  // Closed while a runs: once a ends, the worker takes up nothing more,
  // however long the stop is in coming.
  worker.close();
  EXPECT_FALSE(worker.post([&record] { record.add("posted after the close"); }));
  gate.open();
  ASSERT_TRUE(record.waitFor(2));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  worker.stop();
  EXPECT_EQ(record.entries(), (std::vector<std::string>{"a begins", "a ends"}));
}

TEST(EventWorker, NothingRunsBeforeTheStartAndAJobThatThrowsDoesNotEndTheWorker) {
  Record record;
  {
    EventWorker idle;
    EXPECT_FALSE(idle.post([&record] { record.add("never started"); }));
    idle.stop();
  }
  EventWorker worker;
  EXPECT_FALSE(worker.post(EventWorker::Job{})) << "an empty job is refused";
  ASSERT_TRUE(worker.start());
  ASSERT_TRUE(worker.start()) << "a second start keeps the one thread";
  EXPECT_FALSE(worker.post(EventWorker::Job{}));
  ASSERT_TRUE(worker.post([] { throw std::runtime_error("one event went wrong"); }));
  ASSERT_TRUE(worker.post([&record] { record.add("after the throw"); }));
  ASSERT_TRUE(record.waitFor(1));
  EXPECT_EQ(record.entries(), std::vector<std::string>{"after the throw"});
  // The destructor stops the running worker; a thread left joinable would
  // end the process.
}

}  // namespace

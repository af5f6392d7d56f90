// The bound on WMI queries, over a WMI that answers when the test lets it.
#include "control/bounded_wmi.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <stdexcept>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Answers every query with one row, or throws; while held, a query waits
// until the test lets it go, or 5 s at most, so that a client without a
// bound fails the tests instead of hanging them.
class HeldWmi final : public WmiClient {
 public:
  bool throws = false;

  void hold() {
    std::lock_guard<std::mutex> lock(mutex_);
    held_ = true;
  }
  void release() {
    std::lock_guard<std::mutex> lock(mutex_);
    held_ = false;
    changed_.notify_all();
  }
  int started() {
    std::lock_guard<std::mutex> lock(mutex_);
    return started_;
  }
  bool waitUntilEnded(int count) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, 5s, [&] { return ended_ >= count; });
  }

  WmiRows execQuery(const std::string& wql, const std::vector<std::string>&) override {
    std::unique_lock<std::mutex> lock(mutex_);
    ++started_;
    changed_.wait_for(lock, 5s, [&] { return !held_; });
    ++ended_;
    changed_.notify_all();
    if (throws) throw std::runtime_error("out of memory");
    return {{{WmiValue(wql)}}, Error::none()};
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool held_ = false;
  int started_ = 0;
  int ended_ = 0;
};

std::chrono::milliseconds since(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
}

TEST(BoundedWmi, AnAnswerWithinTheBoundIsPassedOnAndAThrowReadsAsAFailure) {
  HeldWmi wmi;
  BoundedWmiClient bounded(wmi, 5s);
  const WmiRows rows = bounded.execQuery("SELECT Name FROM Win32_Process ", {"Name"});
  EXPECT_FALSE(rows.error);
  EXPECT_EQ(rows.rows, (std::vector<WmiRow>{{WmiValue(std::string("SELECT Name FROM Win32_Process "))}}));

  wmi.throws = true;
  const WmiRows thrown = bounded.execQuery("SELECT Name FROM Win32_Service ", {"Name"});
  EXPECT_TRUE(thrown.error);
  EXPECT_TRUE(thrown.rows.empty());
  wmi.throws = false;
  EXPECT_FALSE(bounded.execQuery("SELECT Name FROM Win32_Service ", {"Name"}).error) << "a throw ends only its query";
}

TEST(BoundedWmi, AQueryPastTheBoundFailsWholeAndLaterOnesFailAtOnceUntilItEnds) {
  HeldWmi wmi;
  BoundedWmiClient bounded(wmi, 300ms);
  wmi.hold();
  Clock::time_point start = Clock::now();
  const WmiRows late = bounded.execQuery("SELECT Name FROM Win32_Process ", {"Name"});
  EXPECT_GE(since(start), 300ms);
  EXPECT_LT(since(start), 3s);
  EXPECT_TRUE(late.error);
  EXPECT_TRUE(late.rows.empty()) << "no part of a list";

  // Neither queued behind the stuck query nor handed to WMI.
  start = Clock::now();
  const WmiRows refused = bounded.execQuery("SELECT Name FROM Win32_Service ", {"Name"});
  EXPECT_LT(since(start), 150ms);
  EXPECT_TRUE(refused.error);
  EXPECT_EQ(wmi.started(), 1);

  // Once WMI answers the query that was given up, queries run again; its
  // late rows go to no one.
  wmi.release();
  ASSERT_TRUE(wmi.waitUntilEnded(1));
  WmiRows again;
  for (int i = 0; i < 100; ++i) {
    again = bounded.execQuery("SELECT Name FROM Win32_Service ", {"Name"});
    if (!again.error) break;
    std::this_thread::sleep_for(10ms);  // the worker hands over just after WMI answers
  }
  EXPECT_FALSE(again.error) << again.error.text();
  EXPECT_EQ(again.rows, (std::vector<WmiRow>{{WmiValue(std::string("SELECT Name FROM Win32_Service "))}}));
}

TEST(BoundedWmi, AQueryStillWithinItsBoundIsWaitedForByTheNext) {
  HeldWmi wmi;
  BoundedWmiClient bounded(wmi, 5s);
  wmi.hold();
  WmiRows first;
  std::thread caller([&] { first = bounded.execQuery("SELECT Name FROM Win32_Process ", {"Name"}); });
  while (wmi.started() == 0) std::this_thread::sleep_for(1ms);
  std::thread releaser([&] {
    std::this_thread::sleep_for(100ms);
    wmi.release();
  });
  const WmiRows second = bounded.execQuery("SELECT Name FROM Win32_Service ", {"Name"});
  caller.join();
  releaser.join();
  EXPECT_FALSE(first.error);
  EXPECT_FALSE(second.error) << "one at a time, not refused";
  EXPECT_EQ(wmi.started(), 2);
}

}  // namespace

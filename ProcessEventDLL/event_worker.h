#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

// The library's own thread: it runs the jobs handed to it one at a time, in
// the order they came. The event sinks hand it what takes time (the window
// look, the report), since WMI wants each of its calls back within about
// 100 ms. It needs nothing of Windows, so that it is tested natively.
//
// start and stop are called by one thread at a time (the library's exports)
// and never from DllMain: a thread made or joined under the loader lock
// waits for that lock itself. post may be called from any thread, also
// while another thread starts or stops the worker.
class EventWorker {
 public:
  using Job = std::function<void()>;

  EventWorker() = default;
  EventWorker(const EventWorker&) = delete;
  EventWorker& operator=(const EventWorker&) = delete;
  // Stops it when it still runs.
  ~EventWorker();

  // Makes the thread; true when the worker runs afterwards, also when it
  // ran already. A stopped worker starts again.
  bool start();
  // Queues the job behind those already queued and returns at once; false,
  // with the job dropped, when the worker does not run or the queue could
  // not take it. Throws nothing: it is called inside WMI's calls.
  bool post(Job job) noexcept;
  // Refuses further jobs and drops those that have not begun; the one that
  // runs goes on, and stop() then waits for it. Any thread.
  void close() noexcept;
  // Closes the worker, waits for the job that runs and joins the thread;
  // nothing when the worker does not run. Never from a job, which would
  // wait for itself.
  void stop();

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> jobs_;
  bool accepting_ = false;  // between start and stop
  std::thread thread_;      // touched by start and stop only
};

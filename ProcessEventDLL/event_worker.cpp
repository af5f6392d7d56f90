#include "ProcessEventDLL/event_worker.h"

#include <system_error>
#include <utility>

EventWorker::~EventWorker() { stop(); }

bool EventWorker::start() {
  if (thread_.joinable()) return true;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    accepting_ = true;
  }
  try {
    thread_ = std::thread(&EventWorker::run, this);
  } catch (const std::system_error&) {
    const std::lock_guard<std::mutex> lock(mutex_);
    accepting_ = false;
    jobs_.clear();
    return false;
  }
  return true;
}

bool EventWorker::post(Job job) noexcept {
  if (!job) return false;
  try {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      if (!accepting_) return false;
      jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
    return true;
  } catch (...) {
    // Out of memory, or a lock the system refused: the event is lost, the
    // sink carries on.
    return false;
  }
}

void EventWorker::close() noexcept {
  // Freed after the lock is let go: a job's captures may take time to go.
  std::deque<Job> dropped;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    accepting_ = false;
    dropped.swap(jobs_);
  }
  wake_.notify_all();
}

void EventWorker::stop() {
  close();
  if (thread_.joinable()) thread_.join();
}

void EventWorker::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return !accepting_ || !jobs_.empty(); });
    if (!accepting_) return;
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    lock.unlock();
    try {
      job();
    } catch (...) {
      // One event's failure is no reason to stop handling the next; an
      // exception leaving the thread would end the whole process.
    }
    job = nullptr;
    lock.lock();
  }
}

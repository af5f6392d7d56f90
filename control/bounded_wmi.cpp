/*
 * Bounds each wrapped WMI query in time. execQuery starts a detached thread that runs the wrapped
 * client's query, then waits on the shared Worker's condition variable until the limit. The thread
 * stores its rows in a shared Outcome and clears busy under the Worker's mutex. A query still
 * running after the limit leaves busy set, so later calls fail at once until it clears.
 */
#include "control/bounded_wmi.h"

#include <condition_variable>
#include <exception>
#include <system_error>
#include <thread>

struct BoundedWmiClient::Worker {
  std::mutex mutex;
  std::condition_variable changed;
  bool busy = false;  // a query runs, waited for or given up
};

BoundedWmiClient::BoundedWmiClient(WmiClient& client, std::chrono::milliseconds limit)
    : client_(client), limit_(limit), worker_(std::make_shared<Worker>()) {}

BoundedWmiClient::~BoundedWmiClient() {
  std::unique_lock<std::mutex> lock(worker_->mutex);
  // The detached thread still uses the wrapped client by reference, so destruction waits until it
  // is done.
  worker_->changed.wait(lock, [&] { return !worker_->busy; });
}

WmiRows BoundedWmiClient::execQuery(const std::string& wql, const std::vector<std::string>& properties) {
  const std::lock_guard<std::mutex> turn(oneAtATime_);
  std::unique_lock<std::mutex> lock(worker_->mutex);
  if (worker_->busy) return {{}, Error::of("WMI is still running a query that was given up; \"" + wql + "\" not run")};

  // The rows are handed over through an object of their own: a worker whose
  // query was given up finishes after its caller has left.
  struct Outcome {
    WmiRows rows;
    bool done = false;
  };
  const auto outcome = std::make_shared<Outcome>();
  worker_->busy = true;
  try {
    // The thread copies the query text and the property list, because the caller's arguments may
    // be gone before it finishes.
    std::thread([worker = worker_, outcome, &client = client_, wql, properties] {
      WmiRows rows;
      try {
        rows = client.execQuery(wql, properties);
      } catch (const std::exception& e) {
        rows = {{}, Error::of("WMI query \"" + wql + "\" failed: " + e.what())};
      }
      const std::lock_guard<std::mutex> lock(worker->mutex);
      outcome->rows = std::move(rows);
      outcome->done = true;
      worker->busy = false;
      worker->changed.notify_all();
    }).detach();
  } catch (const std::system_error& e) {
    worker_->busy = false;
    return {{}, Error::of("no thread for the WMI query \"" + wql + "\": " + e.what())};
  }
  // The wait releases the Worker's mutex so the thread can report. It returns false only if the
  // limit passes with done still false.
  if (!worker_->changed.wait_for(lock, limit_, [&] { return outcome->done; })) {
    return {{}, Error::of("WMI query \"" + wql + "\" given up after " + std::to_string(limit_.count()) + " ms")};
  }
  return std::move(outcome->rows);
}

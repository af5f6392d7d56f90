#pragma once

// WMI queries with a bound on their time. A WMI that stops answering would
// otherwise hold its caller, and with it the catalogue and browser locks
// that the caller holds, for good.

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "control/wmi.h"

constexpr std::chrono::seconds kWmiQueryLimit{30};

// Runs each query of the client it wraps on a worker of its own, one query
// at a time, and gives the query up once the limit has passed: the caller
// gets an error and no rows, as for any failed query. While a query that was
// given up still runs, further queries fail at once rather than wait behind
// it.
class BoundedWmiClient final : public WmiClient {
 public:
  explicit BoundedWmiClient(WmiClient& client, std::chrono::milliseconds limit = kWmiQueryLimit);
  // Waits for a query that was given up: the worker uses the wrapped client.
  ~BoundedWmiClient() override;
  BoundedWmiClient(const BoundedWmiClient&) = delete;
  BoundedWmiClient& operator=(const BoundedWmiClient&) = delete;

  WmiRows execQuery(const std::string& wql, const std::vector<std::string>& properties) override;

 private:
  struct Worker;
  WmiClient& client_;
  const std::chrono::milliseconds limit_;
  std::mutex oneAtATime_;
  std::shared_ptr<Worker> worker_;
};

/*
 * Keeps one-use codes, oldest first, under a single mutex. issue and redeem both drop the expired
 * codes first, timed by the clock that was given.
 */
#include "context/opening_codes.h"

#include <algorithm>

#include "base/random_key.h"

OpeningCodes::OpeningCodes(std::function<Clock::time_point()> now,
                           std::function<std::optional<std::string>()> random) {
  setSources(std::move(now), std::move(random));
}

void OpeningCodes::setSources(std::function<Clock::time_point()> now,
                              std::function<std::optional<std::string>()> random) {
  std::lock_guard<std::mutex> lock(mutex_);
  // An empty function gives the system's steady clock.
  now_ = now ? std::move(now) : [] { return Clock::now(); };
  random_ = random ? std::move(random) : [] { return randomHexKey(kBytes); };
  // The open codes go, since they were timed by the clock that was replaced.
  open_.clear();
}

void OpeningCodes::dropExpired(Clock::time_point now) {
  // A code expires at exactly kLife after it was made. The caller holds the mutex.
  open_.erase(std::remove_if(open_.begin(), open_.end(), [&](const Open& o) { return o.until <= now; }), open_.end());
}

std::optional<std::string> OpeningCodes::issue() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::optional<std::string> code = random_();
  // An empty code is refused like a failed source.
  if (!code || code->empty()) return std::nullopt;
  const Clock::time_point now = now_();
  dropExpired(now);
  // Codes are pushed at the back, so the front is the oldest.
  if (open_.size() >= kMaxOpen) open_.erase(open_.begin());
  open_.push_back({*code, now + kLife});
  return code;
}

bool OpeningCodes::redeem(std::string_view code) {
  std::lock_guard<std::mutex> lock(mutex_);
  dropExpired(now_());
  // Every open code is compared, so that the time taken says nothing of
  // which one matched.
  auto found = open_.end();
  for (auto it = open_.begin(); it != open_.end(); ++it) {
    if (sameSecret(it->code, code)) found = it;
  }
  if (found == open_.end()) return false;
  // Erasing the match makes a second redeem of the same code fail.
  open_.erase(found);
  return true;
}

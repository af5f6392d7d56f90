#pragma once

// The codes that open the administration page. Whatever opens the page asks
// for a new code and puts it in the address it hands to the browser; the
// console takes each code once, within a minute, and only then hands the
// page its key. An address that a browser keeps (on its command line, in
// its history) is of no use to anyone after that. The codes live in memory
// only.

#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class OpeningCodes {
 public:
  using Clock = std::chrono::steady_clock;
  // How long a code is good for after it was made.
  static constexpr std::chrono::seconds kLife{60};
  // Bytes of randomness in a code; its text holds twice as many hex digits.
  static constexpr std::size_t kBytes = 32;
  // Codes open at once; a new one beyond them drops the oldest. Nothing
  // but the tray and the start make codes, so this is never reached by
  // use, only by a loop gone wrong.
  static constexpr std::size_t kMaxOpen = 32;

  // The clock and the random source are the system's unless a test gives
  // its own; the source returns nothing when it fails.
  explicit OpeningCodes(std::function<Clock::time_point()> now = {},
                        std::function<std::optional<std::string>()> random = {});
  // Replaces both, the system's for an empty one; the open codes go.
  void setSources(std::function<Clock::time_point()> now, std::function<std::optional<std::string>()> random);

  // A new code, good once for kLife from now; nothing when the random
  // source failed.
  std::optional<std::string> issue();
  // True the first time a code is presented within its life; false for a
  // code that was used, has expired or was never made. Compared in a time
  // that does not depend on where the texts differ.
  bool redeem(std::string_view code);

 private:
  struct Open {
    std::string code;
    Clock::time_point until;
  };
  void dropExpired(Clock::time_point now);

  std::function<Clock::time_point()> now_;
  std::function<std::optional<std::string>()> random_;
  std::mutex mutex_;
  std::vector<Open> open_;  // oldest first
};

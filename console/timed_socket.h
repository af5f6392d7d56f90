#pragma once

// A connection's socket as Beast's blocking reads and writes see it, with a
// deadline, a limit on how long a write may take no byte, and an end that
// another thread may ask for.
//
// The socket is non-blocking, and each read or write that would block waits
// for the socket in slices of at most kWaitSlice, looking at the deadline
// and the end between them. A blocking call with a time limit is no way
// out: under Wine shutdown() wakes no thread blocked in recv(), and Asio
// turns the EAGAIN of a read with SO_RCVTIMEO into a poll without end. The
// slices also stand in for a readiness that Wine's poll may miss, as the
// accept loop's do.

#include <algorithm>
#include <atomic>
#include <boost/asio/error.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/system/system_error.hpp>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>

#include "console/connection_wait.h"

class TimedSocket {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kWaitSlice{250};

  // `ended` is set by the thread that ends the connection; the socket must
  // be non-blocking.
  TimedSocket(boost::asio::ip::tcp::socket& socket, const std::atomic<bool>& ended) : socket_(socket), ended_(ended) {}

  // Reads and writes fail with timed_out from `deadline` on, and so do
  // reads from `idle` on until one of them has read a byte. A new deadline
  // begins a new stretch of writing too: its first write has the whole
  // stall limit.
  void setDeadline(Clock::time_point deadline, Clock::time_point idle = Clock::time_point::max()) {
    deadline_ = deadline;
    idle_ = idle;
    progress_ = Clock::now();
  }
  // Writes fail with timed_out once the socket has taken no byte for this
  // long, within the deadline; zero leaves only the deadline.
  void setStallLimit(Clock::duration stall) { stall_ = stall; }

  // Any thread: since when the writes have made no progress, while the
  // last try of a write found the socket full; nothing while no write is
  // held up (reading, between writes, or done).
  std::optional<Clock::time_point> writeHeldUpSince() const {
    const Clock::rep since = heldUpSince_.load(std::memory_order_acquire);
    if (since == kNotHeldUp) return std::nullopt;
    return Clock::time_point(Clock::duration(since));
  }

  // An ended connection fails with operation_aborted.
  template <class MutableBuffers>
  std::size_t read_some(const MutableBuffers& buffers, boost::system::error_code& ec) {
    for (;;) {
      const Clock::time_point until = std::min(deadline_, idle_);
      if (!mayGoOn(until, ec)) return 0;
      const std::size_t n = socket_.read_some(buffers, ec);
      if (!wouldBlock(ec)) {
        if (n > 0) idle_ = Clock::time_point::max();
        return n;
      }
      wait(false, until);
    }
  }
  // The time of the last progress is published only when a write finds
  // the socket full, and taken back when one goes through: an atomic store
  // for each, none for each byte.
  template <class ConstBuffers>
  std::size_t write_some(const ConstBuffers& buffers, boost::system::error_code& ec) {
    const Clock::time_point until =
        stall_ == Clock::duration::zero() ? deadline_ : std::min(deadline_, progress_ + stall_);
    for (;;) {
      if (!mayGoOn(until, ec)) return 0;
      const std::size_t n = socket_.write_some(buffers, ec);
      if (!wouldBlock(ec)) {
        if (!ec) {
          progress_ = Clock::now();
          heldUpSince_.store(kNotHeldUp, std::memory_order_release);
        }
        return n;
      }
      heldUpSince_.store(progress_.time_since_epoch().count(), std::memory_order_release);
      wait(true, until);
    }
  }

  // The throwing forms, which Beast's stream concepts ask for.
  template <class MutableBuffers>
  std::size_t read_some(const MutableBuffers& buffers) {
    boost::system::error_code ec;
    const std::size_t n = read_some(buffers, ec);
    if (ec) throw boost::system::system_error(ec);
    return n;
  }
  template <class ConstBuffers>
  std::size_t write_some(const ConstBuffers& buffers) {
    boost::system::error_code ec;
    const std::size_t n = write_some(buffers, ec);
    if (ec) throw boost::system::system_error(ec);
    return n;
  }

 private:
  // The deadline is checked before every read, data waiting or not: a client
  // that trickles its head a byte at a time still meets it.
  bool mayGoOn(Clock::time_point until, boost::system::error_code& ec) const {
    if (ended_.load(std::memory_order_acquire)) {
      ec = boost::asio::error::operation_aborted;
      return false;
    }
    if (Clock::now() >= until) {
      ec = boost::asio::error::timed_out;
      return false;
    }
    return true;
  }
  static bool wouldBlock(const boost::system::error_code& ec) {
    return ec == boost::asio::error::would_block || ec == boost::asio::error::try_again;
  }
  // Rounded up, so that a wait never ends a little before the deadline and
  // spins on the time that is left.
  void wait(bool forWriting, Clock::time_point until) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
    waitForSocket(static_cast<std::uintptr_t>(socket_.native_handle()), forWriting,
                  std::clamp(left, std::chrono::milliseconds(1), std::chrono::milliseconds(kWaitSlice)));
  }

  static constexpr Clock::rep kNotHeldUp = std::numeric_limits<Clock::rep>::max();

  boost::asio::ip::tcp::socket& socket_;
  const std::atomic<bool>& ended_;
  Clock::time_point deadline_ = Clock::time_point::max();
  Clock::time_point idle_ = Clock::time_point::max();
  Clock::duration stall_ = Clock::duration::zero();
  Clock::time_point progress_ = Clock::now();  // of the writes: the last byte taken, or the deadline's setting
  std::atomic<Clock::rep> heldUpSince_{kNotHeldUp};
};

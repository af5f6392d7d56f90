#pragma once

// A connection's socket as Beast's blocking reads and writes see it, with a
// deadline, and an end that another thread may ask for.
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

#include "console/connection_wait.h"

class TimedSocket {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kWaitSlice{250};

  // `ended` is set by the thread that ends the connection; the socket must
  // be non-blocking.
  TimedSocket(boost::asio::ip::tcp::socket& socket, const std::atomic<bool>& ended) : socket_(socket), ended_(ended) {}

  // Reads and writes fail with timed_out from `deadline` on, and so do
  // reads from `idle` on until one of them has read a byte.
  void setDeadline(Clock::time_point deadline, Clock::time_point idle = Clock::time_point::max()) {
    deadline_ = deadline;
    idle_ = idle;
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
  template <class ConstBuffers>
  std::size_t write_some(const ConstBuffers& buffers, boost::system::error_code& ec) {
    for (;;) {
      if (!mayGoOn(deadline_, ec)) return 0;
      const std::size_t n = socket_.write_some(buffers, ec);
      if (!wouldBlock(ec)) return n;
      wait(true, deadline_);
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

  boost::asio::ip::tcp::socket& socket_;
  const std::atomic<bool>& ended_;
  Clock::time_point deadline_ = Clock::time_point::max();
  Clock::time_point idle_ = Clock::time_point::max();
};

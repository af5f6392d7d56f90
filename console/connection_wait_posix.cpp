#include <poll.h>

#include "console/connection_wait.h"

ConnectionWait waitForConnection(std::uintptr_t listeningSocket, std::chrono::milliseconds limit) {
  pollfd fd{static_cast<int>(listeningSocket), POLLIN, 0};
  const int n = ::poll(&fd, 1, static_cast<int>(limit.count()));
  return n > 0 ? ConnectionWait::pending : n == 0 ? ConnectionWait::timedOut : ConnectionWait::failed;
}

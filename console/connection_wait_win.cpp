#include <winsock2.h>

#include "console/connection_wait.h"

ConnectionWait waitForConnection(std::uintptr_t listeningSocket, std::chrono::milliseconds limit) {
  WSAPOLLFD fd{};
  fd.fd = static_cast<SOCKET>(listeningSocket);
  fd.events = POLLRDNORM;
  const int n = ::WSAPoll(&fd, 1, static_cast<INT>(limit.count()));
  return n > 0 ? ConnectionWait::pending : n == 0 ? ConnectionWait::timedOut : ConnectionWait::failed;
}

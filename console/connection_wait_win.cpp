/*
 * Does the same waits with WSAPoll: readable normal data for a pending connection or incoming
 * bytes, writable normal data for writes, up to the limit, with the result discarded.
 */
#include <winsock2.h>

#include "console/connection_wait.h"

void waitForConnection(std::uintptr_t listeningSocket, std::chrono::milliseconds limit) {
  // Zeroed first, so revents starts cleared.
  WSAPOLLFD fd{};
  fd.fd = static_cast<SOCKET>(listeningSocket);
  fd.events = POLLRDNORM;
  (void)::WSAPoll(&fd, 1, static_cast<INT>(limit.count()));
}

void waitForSocket(std::uintptr_t socket, bool forWriting, std::chrono::milliseconds limit) {
  WSAPOLLFD fd{};
  fd.fd = static_cast<SOCKET>(socket);
  fd.events = forWriting ? POLLWRNORM : POLLRDNORM;
  (void)::WSAPoll(&fd, 1, static_cast<INT>(limit.count()));
}

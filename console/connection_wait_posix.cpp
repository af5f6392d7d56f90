/*
 * Blocks until the socket is readable (a pending connection or incoming data) or writable, or
 * until the limit passes; poll's result is discarded, so the caller must try the operation itself.
 */
#include <poll.h>

#include "console/connection_wait.h"

void waitForConnection(std::uintptr_t listeningSocket, std::chrono::milliseconds limit) {
  pollfd fd{static_cast<int>(listeningSocket), POLLIN, 0};
  (void)::poll(&fd, 1, static_cast<int>(limit.count()));
}

void waitForSocket(std::uintptr_t socket, bool forWriting, std::chrono::milliseconds limit) {
  pollfd fd{static_cast<int>(socket), static_cast<short>(forWriting ? POLLOUT : POLLIN), 0};
  (void)::poll(&fd, 1, static_cast<int>(limit.count()));
}

#include <winsock2.h>

#include "console/connection_wait.h"

void waitForConnection(std::uintptr_t listeningSocket, std::chrono::milliseconds limit) {
  WSAPOLLFD fd{};
  fd.fd = static_cast<SOCKET>(listeningSocket);
  fd.events = POLLRDNORM;
  (void)::WSAPoll(&fd, 1, static_cast<INT>(limit.count()));
}

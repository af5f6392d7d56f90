#pragma once

// Waiting for a connection on a listening socket, with a time limit.

#include <chrono>
#include <cstdint>

// Returns once a connection is waiting, or when the limit has passed, or at
// once when the wait fails. The caller looks for a connection whatever it
// was: under Wine a waiting connection can go unseen. The socket is the
// listening socket's native handle.
void waitForConnection(std::uintptr_t listeningSocket, std::chrono::milliseconds limit);

#pragma once

// Waiting on the console's sockets with a time limit: for a connection on
// the listening socket, and for a connection's socket to be readable or
// writable.

#include <chrono>
#include <cstdint>

// Returns once a connection is waiting, or when the limit has passed, or at
// once when the wait fails. The caller looks for a connection whatever it
// was: under Wine a waiting connection can go unseen. The socket is the
// listening socket's native handle.
void waitForConnection(std::uintptr_t listeningSocket, std::chrono::milliseconds limit);

// Returns once the connected socket (its native handle) can be read, or
// written with `forWriting`, or has failed or been closed by the peer; or
// when the limit has passed, or at once when the wait fails. The caller
// tries its read or write whatever it was, as above.
void waitForSocket(std::uintptr_t socket, bool forWriting, std::chrono::milliseconds limit);

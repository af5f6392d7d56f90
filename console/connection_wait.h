#pragma once

// Waiting for a connection on a listening socket, with a time limit.

#include <chrono>
#include <cstdint>

enum class ConnectionWait { pending, timedOut, failed };

// The socket is the listening socket's native handle.
ConnectionWait waitForConnection(std::uintptr_t listeningSocket, std::chrono::milliseconds limit);

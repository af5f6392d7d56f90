#pragma once

#include <optional>

// Asks the system for a free TCP port on the loopback address: `preferred`
// when a socket can listen on it at 127.0.0.1; else resolves "localhost"
// with port 0, listens there, reads the port and closes again.
std::optional<int> probeFreeLoopbackPort(std::optional<int> preferred = std::nullopt);

#pragma once

#include <optional>

// Asks the system for a free TCP port on the loopback address: resolves
// "localhost" with port 0, listens there, reads the port and closes again.
std::optional<int> probeFreeLoopbackPort();

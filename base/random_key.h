#pragma once

// Secrets drawn from the operating system's random source.

#include <cstddef>
#include <optional>
#include <string>

// Fills the buffer from the system's source; false when the source fails,
// and the buffer is then not to be used.
bool systemRandomBytes(unsigned char* out, std::size_t size);

// That many bytes from the system's source, written as lower-case hex
// digits; nothing when the source fails.
std::optional<std::string> randomHexKey(std::size_t bytes);

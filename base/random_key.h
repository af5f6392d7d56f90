#pragma once

// Secrets drawn from the operating system's random source.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// Fills the buffer from the system's source; false when the source fails,
// and the buffer is then not to be used.
bool systemRandomBytes(unsigned char* out, std::size_t size);

// That many bytes from the system's source, written as lower-case hex
// digits; nothing when the source fails.
std::optional<std::string> randomHexKey(std::size_t bytes);

// The two texts are equal, compared in a time that does not depend on
// where they differ. An empty expected text matches nothing.
bool sameSecret(std::string_view expected, std::string_view presented);

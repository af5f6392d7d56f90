#pragma once

#include <cstdint>

// Which of the two subscriptions delivered an event; the numbers are the
// sinks' own.
enum class EventKind : std::int32_t { creation = 1, deletion = 2 };

#pragma once

// The console's key: made at every start, held only in memory, handed to
// the user's browser once through the opening page (console/open_route.h)
// and asked of every request that reads or changes anything. Every check
// of the guard tells a page of another site from the console's own; the
// key tells the user's own browser and the event library from any other
// program of the machine, which can write every header the guard reads.

#include <cstddef>
#include <string_view>

#include "console/http_message.h"

// The field that the page, scripts and the event library send it in. No
// cookie carries it: a cookie goes to every port of the host, so to any
// program that listens on another loopback port.
constexpr std::string_view kKeyHeaderName = "x-zobrin-key";
// Bytes of randomness in a key; its text holds twice as many hex digits.
constexpr std::size_t kConsoleKeyBytes = 32;

// Some X-Zobrin-Key field of the request holds the key. A copy that does
// not only means that something else wrote that copy, a field added on the
// way: it takes the key itself to pass. An empty key matches nothing.
bool carriesKey(const HttpRequest& request, std::string_view key);

#pragma once

// The console's key: made at every start, held only in memory, handed to
// the user's browser once through the address that the program opens, and
// asked of every request that reads or changes anything. Every check of the
// guard tells a page of another site from the console's own; the key tells
// the user's own browser and the event library from any other program of
// the machine, which can write every header the guard reads.

#include <cstddef>
#include <string>
#include <string_view>

#include "console/http_message.h"

// The cookie that the browser keeps it in, and the field that scripts and
// the event library send it in.
constexpr std::string_view kKeyCookieName = "zobrin_key";
constexpr std::string_view kKeyHeaderName = "x-zobrin-key";
// The query field of the opening address, the one place that takes it from
// an address.
constexpr std::string_view kKeyQueryName = "key";
// Bytes of randomness in a key; its text holds twice as many hex digits.
constexpr std::size_t kConsoleKeyBytes = 32;

// The two texts are equal, compared in a time that does not depend on
// where they differ. An empty expected key matches nothing.
bool sameKey(std::string_view expected, std::string_view presented);

// Some key field of the request (X-Zobrin-Key, or a cookie of the key's
// name) holds the key. A copy that does not only means that something else
// wrote that copy: a cookie of the same name set for another path of this
// host, a field added on the way. It takes the key itself to pass.
bool carriesKey(const HttpRequest& request, std::string_view key);

// The opening address's query holds the key.
bool queryCarriesKey(const HttpRequest& request, std::string_view key);

// The Set-Cookie value that hands the key to the browser: out of the
// page's scripts' reach, sent only with the console's own pages' requests,
// for every path, and gone when the browser ends.
std::string keyCookie(std::string_view key);

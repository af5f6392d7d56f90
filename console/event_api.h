#pragma once

// The event library's reports of started and ended browser processes.

#include <cstdint>
#include <string_view>

#include "console/http_message.h"

struct AppContext;

// Digits only (leading zeros allowed), of a value at most 4294967295;
// anything else reads as 0.
std::uint32_t parseReportedNumber(std::string_view text);

HttpReply newProcess(const HttpRequest& request, AppContext& ctx);
HttpReply delProcess(const HttpRequest& request, AppContext& ctx);

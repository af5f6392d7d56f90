#pragma once

#include <chrono>
#include <string>

// A moment as the local wall clock shows it, with the offset from UTC:
// 2026-12-16T12:00:00+09:00. Seconds only; the time zone is the system's.
std::string localTimeText(std::chrono::system_clock::time_point at);

// The same with a given offset, in minutes east of UTC.
std::string timeTextWithOffset(std::chrono::system_clock::time_point at, int offsetMinutes);

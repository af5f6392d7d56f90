#include "base/local_time.h"

#include <cstdio>
#include <ctime>

namespace {

// The local clock's offset from UTC at the moment, in minutes.
int localOffsetMinutes(std::time_t t) {
  std::tm local{};
#ifdef _WIN32
  if (::localtime_s(&local, &t) != 0) return 0;
  // The local fields read as if they were UTC give local minus UTC.
  const std::time_t asUtc = ::_mkgmtime(&local);
  if (asUtc == static_cast<std::time_t>(-1)) return 0;
  return static_cast<int>((asUtc - t) / 60);
#else
  if (!::localtime_r(&t, &local)) return 0;
  return static_cast<int>(local.tm_gmtoff / 60);
#endif
}

}  // namespace

std::string timeTextWithOffset(std::chrono::system_clock::time_point at, int offsetMinutes) {
  const std::time_t shifted = std::chrono::system_clock::to_time_t(at) + std::time_t{offsetMinutes} * 60;
  std::tm fields{};
#ifdef _WIN32
  ::gmtime_s(&fields, &shifted);
#else
  ::gmtime_r(&shifted, &fields);
#endif
  const int magnitude = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
  char text[96];  // room for any int the fields may hold
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d", fields.tm_year + 1900, fields.tm_mon + 1,
                fields.tm_mday, fields.tm_hour, fields.tm_min, fields.tm_sec, offsetMinutes < 0 ? '-' : '+',
                magnitude / 60, magnitude % 60);
  return text;
}

std::string localTimeText(std::chrono::system_clock::time_point at) {
  return timeTextWithOffset(at, localOffsetMinutes(std::chrono::system_clock::to_time_t(at)));
}

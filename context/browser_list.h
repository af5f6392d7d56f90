#pragma once

// The watched browsers: what the event library's reports and the window
// scan learn of each, shared by the console's report routes and the
// detection under the browser lock (see app_context.h).

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

// One watched browser: a process that the event library reported as
// started or that the detection found by its windows, and the sites seen in
// it.
struct browserProcess {
  std::uint64_t WndHandle = 0;  // the reported 32-bit handle, widened; 0 for a browser found by its windows
  std::uint32_t ProcessID = 0;
  std::vector<std::string> DetectSites;  // in the order they were first seen
  // When the process was created, once the detection has learnt it; a
  // process under the same id with another time is another process.
  std::uint64_t StartTime = 0;
  // The last detection pass that found one of its windows.
  std::chrono::steady_clock::time_point LastWindowSeen{};
  // Its executable's name, once the window scan has seen it.
  std::string Executable{};
  bool operator==(const browserProcess&) const = default;
};

#pragma once

// The watched browsers: the processes that the event library reported as
// started and those that the window scan found, and what the site
// detection saw in them.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

struct AppContext;

struct browserProcess {
  std::uint64_t WndHandle = 0;  // the reported 32-bit handle, widened; 0 for a browser found by its windows
  std::uint32_t ProcessID = 0;
  std::vector<std::string> DetectSites;  // in the order they were first seen
  // When the process was created, once the detection has learnt it; a
  // process under the same id with another time is another process.
  std::uint64_t StartTime = 0;
  // The last detection pass that found one of its windows.
  std::chrono::steady_clock::time_point LastWindowSeen{};
  bool operator==(const browserProcess&) const = default;
};

// Adds a browser under the browser lock; a known process id changes nothing.
void addNewBrowser(AppContext& ctx, std::uint32_t processId, std::uint32_t windowHandle);

// Drops a browser, releasing its sites first; with the catalogue lock and
// then the browser lock held throughout.
void delBrowser(AppContext& ctx, std::uint32_t processId);

// Forgets the sites recorded for a browser that no longer shows them. The
// plug-ins of those that no other watched browser has recorded are
// stopped, and the user told; a site another browser still shows keeps its
// plug-ins. The caller holds the catalogue lock and then the browser lock.
void releaseBrowserSites(AppContext& ctx, browserProcess& browser);

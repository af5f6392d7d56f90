#pragma once

// The browsers that the event library reported as started, and what the
// site detection saw in them.

#include <cstdint>
#include <string>
#include <vector>

struct AppContext;

struct browserProcess {
  std::uint64_t WndHandle = 0;  // the reported 32-bit handle, widened
  std::uint32_t ProcessID = 0;
  std::vector<std::string> DetectSites;  // in the order they were first seen
  bool operator==(const browserProcess&) const = default;
};

// Adds a browser under the browser lock; a known process id changes nothing.
void addNewBrowser(AppContext& ctx, std::uint32_t processId, std::uint32_t windowHandle);

// Drops a browser. When it showed catalogued sites, the user is told and
// the plug-ins of those sites' entries are stopped, with the catalogue lock
// and then the browser lock held throughout.
void delBrowser(AppContext& ctx, std::uint32_t processId);

#pragma once

// Catalogue entries for the watch's tests.

#include <string>
#include <utility>
#include <vector>

#include "data/records.h"

// An entry whose programs, `NAME.exe`, are started by their paths under
// C:\plugins.
inline oneTarget siteWith(std::string name, std::vector<std::string> programs) {
  oneTarget entry;
  entry.SiteName = std::move(name);
  std::vector<Win32_Process> items;
  for (const std::string& program : programs) {
    Win32_Process item;
    item.Name = program + ".exe";
    item.CommandLine = "C:\\plugins\\" + program + ".exe";
    items.push_back(item);
  }
  entry.Process = std::move(items);
  return entry;
}

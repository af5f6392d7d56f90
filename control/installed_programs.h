#pragma once

// The programs that Windows keeps for uninstalling: one registry subkey of
// HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall each.

#include <string>
#include <vector>

#include "base/error.h"

struct uninstRegistData {
  std::string GUID;  // the subkey's name
  std::string DisplayName;
  std::string InstallLocation;
  std::string UninstallString;
  bool operator==(const uninstRegistData&) const = default;
};

struct UninstallList {
  std::vector<uninstRegistData> list;
  Error error;
};

class InstalledPrograms {
 public:
  virtual ~InstalledPrograms() = default;
  // One record per subkey, in the registry's order; empty with the error
  // when the key cannot be read.
  virtual UninstallList getUninstallList() = 0;
};

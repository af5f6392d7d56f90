#pragma once

#include <string>

#include "control/installed_programs.h"

// The uninstall entries under HKEY_LOCAL_MACHINE, in the registry view of
// this 64-bit program.
UninstallList getUninstallList();

struct UninstallDetail {
  std::string DisplayName;
  std::string InstallLocation;
  std::string UninstallString;
};

// The three values of one subkey; all empty when it cannot be opened.
UninstallDetail getUninstallDetail(const std::string& subkey);

class WinInstalledPrograms final : public InstalledPrograms {
 public:
  UninstallList getUninstallList() override { return ::getUninstallList(); }
};

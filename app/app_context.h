#pragma once

// The state that the program's tasks share, with the locks that guard it.
//
// Lock order: the catalogue lock before the browser lock; the settings lock
// last, with nothing taken while it is held. Values without a lock are set
// by start-up before any task exists and only read afterwards.

#include <functional>
#include <mutex>
#include <string>

#include "data/catalogue.h"
#include "data/config.h"
#include "data/records.h"

class CommandRunner;
class InstalledPrograms;
class Notifier;
class WmiClient;

constexpr int kDefaultConsolePort = 30111;

struct AppContext {
  AppContext(FileSystem& files, CommandRunner& runner, Notifier& notices, WmiClient& inventory,
             InstalledPrograms& programs)
      : fs(files), commands(runner), notifier(notices), wmi(inventory), installed(programs), catalogueFile(files) {}

  // The system facilities; they keep no state of the program's.
  FileSystem& fs;
  CommandRunner& commands;
  Notifier& notifier;
  WmiClient& wmi;
  InstalledPrograms& installed;

  std::mutex catalogueLock;
  targetData catalogue;  // its Targets list is the catalogue
  CatalogueFile catalogueFile;

  std::mutex settingsLock;
  zobrinConfig settings;

  int consolePort = kDefaultConsolePort;
  std::string iconPath;
  std::string exeDir;
  std::string exeName;
  bool devWebMode = false;

  // The event library's stop entry, once resolved.
  std::function<void()> destroyProcessEvent;

  // A copy of the settings, taken under the settings lock.
  zobrinConfig settingsCopy() {
    std::lock_guard<std::mutex> lock(settingsLock);
    return settings;
  }
};

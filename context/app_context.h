#pragma once

// The state that the program's tasks share, with the locks that guard it.
//
// Lock order: the catalogue lock before the browser lock; the settings lock
// last, with nothing taken while it is held; the snapshot lock alone. Values
// without a lock are set by start-up before any task exists and only read
// afterwards.

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "context/activity.h"
#include "context/opening_codes.h"
#include "context/watch_state.h"
#include "data/catalogue.h"
#include "data/config.h"
#include "data/records.h"

class CommandRunner;
class DesktopShell;
class InstalledPrograms;
class Notifier;
class WmiClient;

constexpr int kDefaultConsolePort = 30111;
constexpr const char* kConsoleAddress = "127.0.0.1";

// What the page and the activity say of a folder that programs without
// administrator rights can change, and why start at logon is off there.
constexpr const char* kOpenFolderText =
    "관리자 권한이 없는 프로그램도 이 폴더의 파일을 바꿀 수 있어, 하로비가 관리자 권한으로 실행하는 것을 "
    "바꿔 놓을 수 있습니다. 설치 프로그램은 그런 프로그램이 바꿀 수 없는 곳에 하로비를 설치합니다.";
constexpr const char* kOpenFolderBootRunText =
    "관리자 권한이 없는 프로그램도 바꿀 수 있는 폴더에서는 윈도시작시 실행을 켤 수 없습니다. "
    "설치 프로그램으로 설치한 하로비에서 켜 주십시오.";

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

  std::mutex browserLock;
  WatchedBrowsers watched;
  WatchStatus watchStatus;
  // The watch's clock: passes, absences and the page's ages are timed by it.
  std::function<std::chrono::steady_clock::time_point()> steadyNow = [] { return std::chrono::steady_clock::now(); };

  std::mutex settingsLock;
  zobrinConfig settings;

  // The inventory kept between the two steps of registering a new site.
  std::mutex snapshotLock;
  zobProcess snapshot;

  // What the program did, for the page and the log file.
  ActivityLog activity;

  int consolePort = kDefaultConsolePort;
  // The console's key, made at start and never written to a file of the
  // program's own; empty when the system's random source failed, and then
  // the console answers only its static files.
  std::string consoleKey;
  // The codes that open the page once each (the tray's item, the opening
  // after start); the console trades a code for the key.
  OpeningCodes openingCodes;
  std::string iconPath;
  std::string exeDir;
  std::string exeName;
  bool devWebMode = false;
  // The names in the folder (the folder itself as ".") that programs
  // without administrator rights can change; empty when they can change
  // none. Start at logon is refused while any is listed.
  std::vector<std::string> openFolderItems;
  // The program runs as another account than the session's user, whose
  // logon then does not start it.
  bool runsAsAnotherUser = false;
  // The logon session the program runs in, as start-up asked the system:
  // what the new-site wizard lists is this session's alone. Nothing when
  // the system did not say.
  std::optional<std::uint32_t> sessionId;

  // The desktop's shell that pages open through; without one no page
  // opens (the activity says so).
  DesktopShell* desktopShell = nullptr;

  // The event library's stop entry, once resolved.
  std::function<void()> destroyProcessEvent;

  // Runs a short task beside the caller; it is never waited for.
  std::function<void(std::function<void()>)> startTask = [](std::function<void()> task) {
    std::thread(std::move(task)).detach();
  };
  // Follows a switch of BootRun in the settings: the logon task is made or
  // removed. Set by start-up.
  std::function<void(bool on)> bootRunChanged;
  // The exit routine, set by start-up; the console's shutdown waits
  // exitDelay before it runs it.
  std::function<void()> exitProgram;
  std::chrono::milliseconds exitDelay{1000};

  // A copy of the settings, taken under the settings lock.
  zobrinConfig settingsCopy() {
    std::lock_guard<std::mutex> lock(settingsLock);
    return settings;
  }
};

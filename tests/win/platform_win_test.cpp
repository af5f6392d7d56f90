// The start-up's Windows facilities, for real under Wine.
#include <gtest/gtest.h>
#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "app/notifier_win.h"
#include "app/run_key.h"
#include "app/startup_win.h"
#include "app/tray_win.h"
#include "context/app_context.h"
#include "control/command_runner_win.h"
#include "control/installed_programs_win.h"
#include "control/wmi_win.h"
#include "data/file_system.h"
#include "embedded/embed_all.h"
#include "tests/win/test_env.h"
#include "watch/event_library.h"
#include "win/unique_handle_win.h"
#include "win/win_reg_win.h"
#include "win/win_text_win.h"

namespace {

// The Run key's path, opened under each Place's root with that place's view flag added to the
// access mask.
constexpr const wchar_t* kRunKey = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";

// The places an older version's value may be in: the machine's key in the
// 64-bit and the 32-bit view, and the user's.
struct Place {
  HKEY root;
  // Added to the access mask on every open: KEY_WOW64_64KEY or KEY_WOW64_32KEY picks the machine
  // key's view, and 0 leaves the user's key as it is.
  REGSAM view;
};
const Place kMachine{HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY};
const Place kMachine32{HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY};
const Place kUser{HKEY_CURRENT_USER, 0};

// Creates the Run key where it is missing and writes the value ZOBRIN with the raw bytes given;
// size counts bytes, including a text's terminating null. A failed ASSERT here returns from this
// helper only, and the calling test goes on.
void setRunValue(DWORD type, const void* data, DWORD size, Place place = kMachine) {
  HKEY key = nullptr;
  ASSERT_EQ(::RegCreateKeyExW(place.root, kRunKey, 0, nullptr, 0, KEY_ALL_ACCESS | place.view, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(::RegSetValueExW(key, L"ZOBRIN", 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
  ::RegCloseKey(key);
}

// Asks with no buffers, so only the value's presence counts, whatever its type; a key that cannot
// be opened reads as no value.
bool runValueExists(Place place = kMachine) {
  HKEY key = nullptr;
  if (::RegOpenKeyExW(place.root, kRunKey, 0, KEY_READ | place.view, &key) != ERROR_SUCCESS) return false;
  const bool found = ::RegQueryValueExW(key, L"ZOBRIN", nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
  ::RegCloseKey(key);
  return found;
}

TEST(RunKey, OnlyANonEmptyTextValueCountsAndIsRemoved) {
  const wchar_t text[] = L"C:\\ZOBRIN\\ZOBRIN.exe";
  // sizeof takes the terminating null too: 20 characters plus the null, at 2 bytes each, is 42
  // bytes.
  setRunValue(REG_SZ, text, sizeof text);
  EXPECT_TRUE(WinRunKeyRegistration().isRegistStartUp());
  EXPECT_FALSE(WinRunKeyRegistration().unregistStartUp());
  EXPECT_FALSE(runValueExists());
  EXPECT_FALSE(WinRunKeyRegistration().isRegistStartUp());
  EXPECT_TRUE(WinRunKeyRegistration().unregistStartUp()) << "deleting a missing value reports the failure";

  const wchar_t expandable[] = L"%ProgramFiles%\\ZOBRIN.exe";
  setRunValue(REG_EXPAND_SZ, expandable, sizeof expandable);
  EXPECT_TRUE(WinRunKeyRegistration().isRegistStartUp());
  EXPECT_FALSE(WinRunKeyRegistration().unregistStartUp());

  const wchar_t empty[] = L"";
  // Two bytes, the terminating null alone, so the value exists but is empty.
  setRunValue(REG_SZ, empty, sizeof empty);
  EXPECT_FALSE(WinRunKeyRegistration().isRegistStartUp()) << "an empty value is left in place";
  const DWORD number = 1;
  setRunValue(REG_DWORD, &number, sizeof number);
  EXPECT_FALSE(WinRunKeyRegistration().isRegistStartUp()) << "a numeric value is left in place";
  // Removal still reports no failure while the value in the key is one that does not count as
  // registered.
  EXPECT_FALSE(WinRunKeyRegistration().unregistStartUp());
}

// Each case writes the value to some of the places, then one removal must clear all three; the
// check at 645 also leaves the next case starting with no value anywhere.
TEST(RunKey, TheValueGoesFromTheMachinesBothViewsAndTheUsersKey) {
  const wchar_t text[] = L"C:\\ZOBRIN\\ZOBRIN.exe";
  const struct {
    const char* where;
    std::vector<Place> places;
  } cases[] = {
      {"everywhere", {kMachine, kMachine32, kUser}},
      {"the 32-bit view alone", {kMachine32}},
      {"the user's key alone", {kUser}},
  };
  for (const auto& c : cases) {
    for (const Place& place : c.places) setRunValue(REG_SZ, text, sizeof text, place);
    EXPECT_TRUE(WinRunKeyRegistration().isRegistStartUp()) << c.where;
    EXPECT_FALSE(WinRunKeyRegistration().unregistStartUp()) << c.where;
    for (const Place& place : {kMachine, kMachine32, kUser}) EXPECT_FALSE(runValueExists(place)) << c.where;
    EXPECT_FALSE(WinRunKeyRegistration().isRegistStartUp()) << c.where;
  }
}

TEST(ProcessEnvironment, PathsAndTheInstanceMutex) {
  WinProcessEnvironment platform;
  const std::optional<std::string> temp = platform.temporaryDirectory();
  ASSERT_TRUE(temp);
  // The temporary folder is given without its trailing backslash.
  EXPECT_NE(temp->back(), '\\');
  const std::optional<std::string> exe = platform.executablePath();
  ASSERT_TRUE(exe);
  // The running test program's own path.
  EXPECT_NE(exe->find("zobrin_win_tests.exe"), std::string::npos) << *exe;

  // A squatter first: a program without administrator rights makes the
  // name, owned by Everyone. The start goes on, and takes the guard, which
  // a second start then finds held by 하로비.
  PSECURITY_DESCRIPTOR squatterRules = nullptr;
  ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(L"O:WDD:(A;;GA;;;WD)", SDDL_REVISION_1,
                                                                    &squatterRules, nullptr));
  SECURITY_ATTRIBUTES squatter{sizeof squatter, squatterRules, FALSE};
  HANDLE squatted = ::CreateMutexW(&squatter, FALSE, L"mtx_running_zobrin");
  ASSERT_TRUE(squatted);
  // Zero here shows the mutex was newly made by this test, not opened as an existing one, so the
  // squatter really holds the name first.
  ASSERT_EQ(::GetLastError(), 0u);
  // The first environment finds the name made by another owner, then finds the guard free; a
  // second environment finds the guard the first one took.
  EXPECT_EQ(platform.takeInstanceMutex(), MutexFound::squatter);
  EXPECT_EQ(platform.takeInstanceGuard(), MutexFound::none);
  EXPECT_EQ(WinProcessEnvironment().takeInstanceMutex(), MutexFound::squatter);
  EXPECT_EQ(WinProcessEnvironment().takeInstanceGuard(), MutexFound::ours) << "a second start beside the squatter";
  ::CloseHandle(squatted);
  ::LocalFree(squatterRules);

  // The squatter gone, the name is the program's, owned by Administrators.
  EXPECT_EQ(platform.takeInstanceMutex(), MutexFound::none);
  EXPECT_EQ(WinProcessEnvironment().takeInstanceMutex(), MutexFound::ours);
  // READ_CONTROL is all that reading the owner needs.
  HANDLE again = ::OpenMutexW(READ_CONTROL, FALSE, L"mtx_running_zobrin");
  ASSERT_TRUE(again);
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR rules = nullptr;
  // owner points into rules, so it is read before rules is freed below.
  ASSERT_EQ(::GetSecurityInfo(again, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                              &rules),
            static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_TRUE(owner && ::IsWellKnownSid(owner, WinBuiltinAdministratorsSid));
  ::LocalFree(rules);
  ::CloseHandle(again);
  EXPECT_TRUE(platform.sessionId());

  const std::optional<int> port = platform.freeLoopbackPort(std::nullopt);
  ASSERT_TRUE(port);
  EXPECT_GT(*port, 0);
}

// Each test gets its own folder, named with a space, Korean text, the process id and the test's
// name, so runs and tests never share one and loading is tried on a path that is not plain ASCII.
class EventLibraryTest : public ::testing::Test {
 protected:
  EventLibraryTest() {
    wchar_t temp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temp);
    dir = narrow(temp) + "zobrin 이벤트 " + std::to_string(::GetCurrentProcessId()) + "-" +
          ::testing::UnitTest::GetInstance()->current_test_info()->name();
    ::CreateDirectoryW(widen(dir).c_str(), nullptr);
    // loadEventLibrary looks for the library in ctx.exeDir, so this points it at the test's
    // folder.
    ctx.exeDir = dir;
    library = fs.join(dir, "ProcessEvent64.dll");
  }
  // The read-only attribute that some cases set is cleared before deleting; a folder left in the
  // library's place is removed before the test's folder, which RemoveDirectoryW leaves unless
  // empty.
  ~EventLibraryTest() override {
    // loadEventLibrary keeps the library loaded for the life of the process.
    while (HMODULE loaded = ::GetModuleHandleW(widen(library).c_str())) ::FreeLibrary(loaded);
    ::SetFileAttributesW(widen(library).c_str(), FILE_ATTRIBUTE_NORMAL);
    ::DeleteFileW(widen(library).c_str());
    ::DeleteFileW(widen(library + ".loaded").c_str());
    ::RemoveDirectoryW(widen(library).c_str());
    ::RemoveDirectoryW(widen(dir).c_str());
  }
  // Declared before ctx, which takes them by reference: members are built in declaration order.
  DiskFileSystem fs;
  WinCommandRunner runner;
  TrayIcon tray;
  WinNotifier notifier{tray};
  WinWmiClient wmi;
  WinInstalledPrograms installed;
  AppContext ctx{fs, runner, notifier, wmi, installed};
  std::string dir;
  std::string library;
};

TEST_F(EventLibraryTest, LoadsTheEmbeddedLibraryFromTheExecutablesFolder) {
  ASSERT_FALSE(embedded::eventLibrary().empty());
  // createNewFile returns a false value on success.
  ASSERT_FALSE(fs.createNewFile(library, embedded::eventLibrary(), true));
  const EventLibraryLoad load = loadEventLibrary(ctx, 30111, embedded::eventLibrary());
  EXPECT_EQ(load.outcome, EventLibraryLoad::Outcome::loaded) << load.reason;
  ASSERT_TRUE(ctx.destroyProcessEvent);
  EXPECT_TRUE(ctx.watchStatus.libraryLoaded);
  ctx.destroyProcessEvent();
  ctx.destroyProcessEvent();  // harmless twice
}

// Only the carried bytes are loaded: another library in the place of the
// program's own never runs inside it, whatever its entries.
TEST_F(EventLibraryTest, AFileOfOtherBytesIsNotLoaded) {
  // Empty when the variable is not set.
  const std::string marker = windowsPath("ZOBRIN_MARKER_LIBRARY");
  ASSERT_FALSE(marker.empty()) << "ZOBRIN_MARKER_LIBRARY names the test's marker library";
  const std::string markerFile = library + ".loaded";
  // Opens the library with the given access and sharing and keeps the handle in an owner, so the
  // file stays held while it lives.
  const auto held = [&](DWORD access, DWORD share) {
    return unique_file_handle(
        ::CreateFileW(widen(library).c_str(), access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  };
  const struct {
    const char* what;
    std::function<unique_file_handle()> make;  // what else holds the file meanwhile
    const char* reason;
  } cases[] = {
      {"another library with the same entries", [] { return unique_file_handle(); }, library_reason::otherBytes},
      {"the carried bytes cut short",
       [&] {
         ::SetFileAttributesW(widen(library).c_str(), FILE_ATTRIBUTE_NORMAL);
         ::DeleteFileW(widen(library).c_str());
         (void)fs.createNewFile(library, embedded::eventLibrary().substr(0, 4096), true);
         return unique_file_handle();
       },
       library_reason::otherBytes},
      // Open for writing elsewhere: it could change after the comparison.
      {"the carried bytes, held open for writing by another program",
       [&] {
         ::SetFileAttributesW(widen(library).c_str(), FILE_ATTRIBUTE_NORMAL);
         ::DeleteFileW(widen(library).c_str());
         (void)fs.createNewFile(library, embedded::eventLibrary(), true);
         return held(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
       },
       library_reason::unreadable},
      {"a folder of that name",
       [&] {
         ::DeleteFileW(widen(library).c_str());
         ::CreateDirectoryW(widen(library).c_str(), nullptr);
         return unique_file_handle();
       },
       library_reason::notAFile},
  };
  // The marker library goes in the program's library's place and is made read-only; the first case
  // loads it as it is, and later cases clear that attribute first, since a read-only file is not
  // deleted.
  ASSERT_TRUE(::CopyFileW(widen(marker).c_str(), widen(library).c_str(), FALSE));
  ::SetFileAttributesW(widen(library).c_str(), FILE_ATTRIBUTE_READONLY);
  for (const auto& c : cases) {
    // Kept until the end of the iteration, so the file is still held during the load, and closed
    // before the next case replaces the file.
    const unique_file_handle other = c.make();
    // A fresh context for each case, so nothing set by an earlier load carries over.
    AppContext fresh{fs, runner, notifier, wmi, installed};
    fresh.exeDir = dir;
    const EventLibraryLoad load = loadEventLibrary(fresh, 1, embedded::eventLibrary());
    EXPECT_EQ(load.outcome, EventLibraryLoad::Outcome::notOurs) << c.what;
    EXPECT_EQ(load.reason, c.reason) << c.what;
    EXPECT_FALSE(fresh.destroyProcessEvent) << c.what;
    EXPECT_FALSE(fresh.watchStatus.libraryLoaded) << c.what;
    // No module handle means the file was never mapped into this process.
    EXPECT_FALSE(::GetModuleHandleW(widen(library).c_str())) << c.what << ": not mapped into the process";
    // The marker library writes this file as it loads, so its absence shows that its DllMain never
    // ran.
    EXPECT_EQ(::GetFileAttributesW(widen(markerFile).c_str()), INVALID_FILE_ATTRIBUTES)
        << c.what << ": its code never ran";
  }
  ::RemoveDirectoryW(widen(library).c_str());
}

// The carried bytes that still do not load: start-up's message box.
TEST_F(EventLibraryTest, MissingOrUnloadableLibrariesAreReported) {
  // Every case must fail to load; the reason is returned for each case to compare.
  const auto failure = [&](AppContext& c, std::string_view carried) {
    const EventLibraryLoad load = loadEventLibrary(c, 1, carried);
    EXPECT_EQ(load.outcome, EventLibraryLoad::Outcome::failed);
    return load.reason;
  };
  // Nothing is in the folder yet, so the carried bytes are matched against no file.
  EXPECT_EQ(failure(ctx, embedded::eventLibrary()), "DLL Load failed") << "missing";
  // The same bytes are given as the carried ones, so they pass the comparison and only the load
  // fails.
  ASSERT_FALSE(fs.createNewFile(library, "MZ but not a library", true));
  EXPECT_EQ(failure(ctx, "MZ but not a library"), "DLL Load failed");
  ::DeleteFileW(widen(library).c_str());

  // A real library without the two entries.
  wchar_t system[MAX_PATH];
  ::GetSystemDirectoryW(system, MAX_PATH);
  // TRUE makes the copy fail on an existing file; the one before was just deleted.
  ASSERT_TRUE(::CopyFileW((std::wstring(system) + L"\\version.dll").c_str(), widen(library).c_str(), TRUE));
  // Its own bytes are given as the carried ones, so it passes the comparison and loads, and only
  // the missing entries fail it.
  const std::optional<std::string> versionBytes = fs.readFile(library);
  ASSERT_TRUE(versionBytes);
  EXPECT_EQ(failure(ctx, *versionBytes), "processEventInitProc not found");
  EXPECT_FALSE(ctx.destroyProcessEvent);

  // Its exeDir is never set, so there is no folder to load from.
  AppContext noFolder{fs, runner, notifier, wmi, installed};
  EXPECT_EQ(failure(noFolder, embedded::eventLibrary()), "DLL Load failed");
}

}  // namespace

// The inventory, the uninstall entries and the stop and start of a catalogue
// entry for real under Wine: a service of the tests registered with sc, a
// stand-in plug-in program, and the next inventory as the witness.
#include <gtest/gtest.h>
#include <windows.h>
// objbase.h builds on the declarations of windows.h.
#include <objbase.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

#include "context/app_context.h"
#include "context/notify.h"
#include "control/command_runner_win.h"
#include "control/installed_programs_win.h"
#include "control/inventory.h"
#include "control/plug_in_control.h"
#include "control/wmi_rows_win.h"
#include "control/wmi_win.h"
#include "data/file_system.h"
#include "tests/win/fake_wbem_object.h"
#include "tests/win/test_env.h"
#include "win/unique_handle_win.h"
#include "win/win_text_win.h"

namespace {

// Returns the running test program's file name without its folder. GetModuleFileNameW fills the
// path and gives its length n, and the text after the last backslash or slash is narrowed. With no
// separator, find_last_of gives npos, npos + 1 wraps to 0, and the whole path is kept.
std::string currentExeName() {
  wchar_t path[MAX_PATH];
  const DWORD n = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  const std::wstring full(path, n);
  return narrow(full.substr(full.find_last_of(L"\\/") + 1));
}

// Polls the condition up to 100 times, 100 ms apart, then checks it once more, so it waits about
// ten seconds at most. It returns true as soon as the condition holds, and false only if the final
// check fails too.
bool eventually(const std::function<bool()>& condition) {
  for (int i = 0; i < 100; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return condition();
}

// Keeps each toast as "title: message" so tests can compare the notices shown, in order. Balloons
// are dropped, and every toast reports success.
class RecordingNotifier final : public Notifier {
 public:
  std::vector<std::string> texts;
  Error showToast(const Notification& n, const std::string&) override {
    texts.push_back(n.title + ": " + n.message);
    return Error::none();
  }
  void showBalloon(const Notification&) override {}
};

// A result object's row: an unsigned 32-bit property that WMI hands over
// as VT_I4 reads by its CIM type, texts as UTF-8, and a property that is
// missing or fails reads as null in its place.
TEST(WmiRows, EachPropertyReadsByItsTypeAndAMissingOneAsNull) {
  FakeWbemObject object;
  VARIANT v;
  // ProcessId holds -2 as VT_I4 but is typed CIM_UINT32, so the row must read its bits as
  // unsigned: 2^32 - 2 = 4294967294. SessionId gets the same VARIANT without a type and keeps -2.
  v.vt = VT_I4;
  v.lVal = -2;
  object.set(L"ProcessId", v);
  object.setType(L"ProcessId", CIM_UINT32);
  object.set(L"SessionId", v);  // a signed property keeps its sign
  v.vt = VT_BSTR;
  v.bstrVal = ::SysAllocString(L"하로비 테스트.exe");
  object.set(L"Name", v);
  ::VariantClear(&v);
  v.vt = VT_BOOL;
  v.boolVal = VARIANT_TRUE;
  object.set(L"AcceptStop", v);
  // Refused holds a null, and its read is also made to fail, so the row covers the failure path as
  // well as a plain null.
  v.vt = VT_NULL;
  object.set(L"CommandLine", v);
  object.set(L"Refused", v);
  object.failGet(L"Refused");

  // Missing is never set on the object. It, CommandLine's VT_NULL and Refused's failing read each
  // give monostate in their place, so the row keeps one entry per asked name, in the asked order.
  const WmiRow row =
      readWmiRow(object, {L"Name", L"ProcessId", L"SessionId", L"AcceptStop", L"CommandLine", L"Missing", L"Refused"});
  EXPECT_EQ(row, (WmiRow{std::string("하로비 테스트.exe"), std::int64_t{4294967294}, std::int64_t{-2}, true,
                         std::monostate{}, std::monostate{}, std::monostate{}}));
  EXPECT_EQ(object.references(), 1) << "every value read gave its references back";
}

// A wait for results that fails, times out or ends past the whole bound
// fails the query whole; otherwise only WBEM_S_NO_ERROR asks for more.
TEST(WmiRows, AWaitThatFailsOrRunsLateFailsTheWholeQuery) {
  const std::string wql = "SELECT Name FROM Win32_Process";
  // Each case gives the HRESULT of one wait, whether the whole bound had passed, and either the
  // expected start of the error or whether that batch is the last.
  const struct {
    HRESULT hr;
    bool pastDeadline;
    const char* error;  // the start of the error's text; null for none
    bool last;
  } cases[] = {
      {WBEM_S_NO_ERROR, false, nullptr, false},
      {WBEM_S_FALSE, false, nullptr, true},
      {WBEM_S_TIMEDOUT, false, "no results of \"SELECT Name FROM Win32_Process\" within 10000 ms", false},
      {WBEM_S_NO_ERROR, true, "the results of \"SELECT Name FROM Win32_Process\" took longer than 30 s", false},
      {WBEM_S_FALSE, true, "the results of \"SELECT Name FROM Win32_Process\" took longer than 30 s", false},
      {static_cast<HRESULT>(WBEM_E_CALL_CANCELLED), false, "read the results of \"SELECT Name FROM Win32_Process\"",
       false},
  };
  for (const auto& c : cases) {
    const WmiBatchEnd end = judgeWmiBatch(c.hr, c.pastDeadline, wql);
    // Labels each failure with the HRESULT as an unsigned number and, when the bound had passed,
    // the word late.
    const std::string what = std::to_string(static_cast<unsigned long>(c.hr)) + (c.pastDeadline ? " late" : "");
    if (c.error) {
      ASSERT_TRUE(end.error) << what;
      // rfind with position 0 can only match at the start, so this checks that the error begins
      // with the expected text and lets the rest vary.
      EXPECT_EQ(end.error.text().rfind(c.error, 0), 0u) << end.error.text();
    } else {
      EXPECT_FALSE(end.error) << what << ": " << end.error.text();
      EXPECT_EQ(end.last, c.last) << what;
    }
  }
}

TEST(WineInventory, ListsWinesProcessesAndServicesWithTheirFields) {
  WinWmiClient wmi;
  const WmiResult<Win32_Process> processes = getCurrProcess(wmi);
  ASSERT_FALSE(processes.error) << processes.error.text();
  // Finds this test process by its id. Its name must equal the module file name, which ties the
  // row's Name to the running program.
  const auto self = std::find_if(processes.list.begin(), processes.list.end(),
                                 [](const Win32_Process& p) { return p.ProcessId == ::GetCurrentProcessId(); });
  ASSERT_NE(self, processes.list.end());
  EXPECT_EQ(self->Name, currentExeName());
  EXPECT_TRUE(std::any_of(processes.list.begin(), processes.list.end(),
                          [](const Win32_Process& p) { return p.Name == "services.exe"; }));
  // No command line in the listing may contain a double quote.
  for (const Win32_Process& p : processes.list) {
    EXPECT_EQ(p.CommandLine.find('"'), std::string::npos) << p.CommandLine;
  }

  const WmiResult<Win32_Service> services = getCurrService(wmi);
  ASSERT_FALSE(services.error) << services.error.text();
  ASSERT_FALSE(services.list.empty());
  for (const Win32_Service& s : services.list) EXPECT_FALSE(s.Name.empty());
  EXPECT_TRUE(
      std::any_of(services.list.begin(), services.list.end(), [](const Win32_Service& s) { return !s.State.empty(); }));

  // isRunningProcess compares names exactly: the upper-cased name gives false even though WQL
  // would match it. A name no process has gives false, and so does a name holding a single quote.
  EXPECT_TRUE(isRunningProcess(wmi, currentExeName()));
  std::string upper = currentExeName();
  std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
  EXPECT_FALSE(isRunningProcess(wmi, upper)) << "WQL finds it, the exact comparison does not";
  EXPECT_FALSE(isRunningProcess(wmi, "no-such-program.exe"));
  EXPECT_FALSE(isRunningProcess(wmi, "it's.exe"));
}

TEST(WineInventory, AThreadInASingleThreadedApartmentIsServedToo) {
  bool listed = false;
  // Queries from a thread that entered a single-threaded COM apartment before its client was made.
  // A failing ASSERT inside the lambda only leaves the lambda; listed then stays false and the
  // check after the join fails.
  std::thread([&] {
    ASSERT_TRUE(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    WinWmiClient wmi;
    listed = !getCurrProcess(wmi).list.empty();
    ::CoUninitialize();
  }).join();
  EXPECT_TRUE(listed);
}

// The console's requests, the detection and the start-up stop query WMI
// from threads of their own, at the same time.
TEST(WineInventory, QueriesFromSeveralThreadsAtOnce) {
  // Four threads run twelve queries each on one shared client. (t + i) % 3 rotates them among the
  // process list, the service list and a running check; for example, thread 1's first query is
  // case 1, the services. Any empty list or false check is counted, and the total must stay 0.
  WinWmiClient wmi;
  std::atomic<int> empty{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 12; ++i) {
        switch ((t + i) % 3) {
          case 0:
            if (getCurrProcess(wmi).list.empty()) ++empty;
            break;
          case 1:
            if (getCurrService(wmi).list.empty()) ++empty;
            break;
          default:
            if (!isRunningProcess(wmi, "services.exe")) ++empty;
            break;
        }
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(empty.load(), 0);
}

// An uninstall subkey of the tests, removed again at the end.
class UninstallKey {
 public:
  // Creates or opens the subkey under HKLM in the given registry view, 64-bit or 32-bit, with
  // write access only. ok_ records whether that worked. The setters do not check it, so tests
  // assert ok() before writing.
  UninstallKey(const std::wstring& name, REGSAM view)
      : path_(L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + name), view_(view) {
    ok_ = ::RegCreateKeyExW(HKEY_LOCAL_MACHINE, path_.c_str(), 0, nullptr, 0, KEY_SET_VALUE | view, nullptr, out(key_),
                            nullptr) == ERROR_SUCCESS;
  }
  // Closes the handle first, then deletes the key in the same view it was created in.
  ~UninstallKey() {
    key_.reset();
    ::RegDeleteKeyExW(HKEY_LOCAL_MACHINE, path_.c_str(), view_, 0);
  }
  bool ok() const { return ok_; }
  // The byte count includes the terminating zero: (size + 1) wide characters.
  void set(const wchar_t* name, DWORD type, const std::wstring& text) {
    ::RegSetValueExW(key_.get(), name, 0, type, reinterpret_cast<const BYTE*>(text.c_str()),
                     static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
  }
  // A text whose byte count is odd: the last character is cut in half.
  void setOddBytes(const wchar_t* name, const std::wstring& text) {
    ::RegSetValueExW(key_.get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                     static_cast<DWORD>(text.size() * sizeof(wchar_t) - 1));
  }
  // Writes a REG_DWORD, which tests use to put a number where the reader expects text.
  void setNumber(const wchar_t* name, DWORD value) {
    ::RegSetValueExW(key_.get(), name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  }

 private:
  std::wstring path_;
  REGSAM view_;
  unique_hkey key_;
  bool ok_ = false;
};

TEST(WineInstalledPrograms, EverySubkeyIsARecordWithItsTextsAsStored) {
  // Three keys go into the 64-bit view and one only into the 32-bit view. The listing must leave
  // the 32-bit one out.
  UninstallKey full(L"{ZOBRIN-TEST-FULL}", KEY_WOW64_64KEY);
  UninstallKey bare(L"ZobrinTestBare", KEY_WOW64_64KEY);
  UninstallKey odd(L"ZobrinTestOdd", KEY_WOW64_64KEY);
  UninstallKey only32(L"ZobrinTest32", KEY_WOW64_32KEY);
  ASSERT_TRUE(full.ok() && bare.ok() && odd.ok() && only32.ok());
  full.set(L"DisplayName", REG_SZ, L"하로비 테스트");
  full.set(L"InstallLocation", REG_SZ, L"C:\\Program Files\\Vendor\\");
  full.set(L"UninstallString", REG_EXPAND_SZ, L"%ProgramFiles%\\Vendor\\uninst.exe -silent");
  // DisplayName is stored as a number, so the reader must return empty text for a value of the
  // wrong type.
  odd.setNumber(L"DisplayName", 7);
  // Nine characters, C:\A, a zero, then C:\B. With the terminator added by set, only the part
  // before the first zero is expected back.
  odd.set(L"InstallLocation", REG_SZ, std::wstring(L"C:\\A\0C:\\B", 9));
  odd.setOddBytes(L"UninstallString", L"C:\\u.exeX");
  only32.set(L"DisplayName", REG_SZ, L"32-bit only");

  const UninstallList programs = getUninstallList();
  ASSERT_FALSE(programs.error) << programs.error.text();
  // Looks a record up by its subkey name, which the listing stores as GUID. It returns null when
  // the record is absent, so each ASSERT_TRUE guards the dereference after it.
  auto find = [&](const std::string& guid) -> const uninstRegistData* {
    for (const uninstRegistData& p : programs.list) {
      if (p.GUID == guid) return &p;
    }
    return nullptr;
  };
  ASSERT_TRUE(find("{ZOBRIN-TEST-FULL}"));
  EXPECT_EQ(*find("{ZOBRIN-TEST-FULL}"),
            (uninstRegistData{"{ZOBRIN-TEST-FULL}", "하로비 테스트", R"(C:\Program Files\Vendor\)",
                              R"(%ProgramFiles%\Vendor\uninst.exe -silent)"}));
  ASSERT_TRUE(find("ZobrinTestBare"));
  EXPECT_EQ(*find("ZobrinTestBare"), (uninstRegistData{"ZobrinTestBare", "", "", ""}));
  ASSERT_TRUE(find("ZobrinTestOdd"));
  EXPECT_EQ(*find("ZobrinTestOdd"), (uninstRegistData{"ZobrinTestOdd", "", R"(C:\A)", R"(C:\u.exeX)"}))
      << "a number reads as empty text, a text ends at its first zero, an odd last byte is kept";
  EXPECT_FALSE(find("ZobrinTest32")) << "the 32-bit view is not read";

  // A subkey that does not exist yields a detail whose three texts are all empty.
  const UninstallDetail missing = getUninstallDetail("ZobrinTestNoSuchKey");
  EXPECT_TRUE(missing.DisplayName.empty() && missing.InstallLocation.empty() && missing.UninstallString.empty());
}

// A service of the tests under a name that cmd.exe would cut apart if it
// were not handed over as one literal.
class TestService {
 public:
  // Registers the service through sc.exe, with binPath= and the service program's path passed as
  // separate arguments. On failure it keeps the error text plus sc's output, so tests can assert
  // that error() is empty.
  explicit TestService(std::string name) : name_(std::move(name)) {
    const CommandOutput created =
        runner_.execCommandOutput("sc.exe", {"create", name_, "binPath=", windowsPath("ZOBRIN_TEST_SERVICE")});
    error_ = created.error ? created.error.text() + ": " + created.output : "";
  }
  // Stops and then deletes the service, ignoring both results, since the test may already have
  // stopped it.
  ~TestService() {
    (void)runner_.execCommandRun("sc.exe", {"stop", name_});
    (void)runner_.execCommandRun("sc.exe", {"delete", name_});
  }
  const std::string& error() const { return error_; }
  const std::string& name() const { return name_; }

 private:
  WinCommandRunner runner_;
  std::string name_;
  std::string error_;
};

class WineControl : public ::testing::Test {
 protected:
  // Turns on Windows notices and copies the plug-in program into a temp folder whose name holds a
  // space and Korean text. It points ZOBRIN_PLUGIN_LOG at a log in that folder, deleting any old
  // log first so pluginLog sees only this run's writes.
  void SetUp() override {
    ctx.settings.UseWinNoti = true;
    wchar_t temp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temp);
    folder = std::wstring(temp) + L"zobrin 플러그인";
    ::CreateDirectoryW(folder.c_str(), nullptr);
    plugin = folder + L"\\zobrin-test-plugin.exe";
    ASSERT_TRUE(::CopyFileW(widen(windowsPath("ZOBRIN_TEST_PLUGIN")).c_str(), plugin.c_str(), FALSE));
    log = folder + L"\\plugin.log";
    ::DeleteFileW(log.c_str());
    ::SetEnvironmentVariableW(L"ZOBRIN_PLUGIN_LOG", log.c_str());
  }
  // Kills any plug-in left running, then retries deleting its copy for about ten seconds, since an
  // ending process can still hold the file. A file already gone counts as done.
  void TearDown() override {
    (void)runner.execCommandRun("taskkill.exe", {"/IM", "zobrin-test-plugin.exe", "/F"});
    eventually([&] { return ::DeleteFileW(plugin.c_str()) || ::GetLastError() == ERROR_FILE_NOT_FOUND; });
    ::DeleteFileW(log.c_str());
    ::RemoveDirectoryW(folder.c_str());
    ::SetEnvironmentVariableW(L"ZOBRIN_PLUGIN_LOG", nullptr);
  }

  // Gives empty text when the log cannot be read, such as before the plug-in has written it.
  std::string pluginLog() { return files.readFile(narrow(log)).value_or(""); }
  const Win32_Service* service(const WmiResult<Win32_Service>& services, const std::string& name) {
    for (const Win32_Service& s : services.list) {
      if (s.Name == name) return &s;
    }
    return nullptr;
  }
  // A service counts as running when it is listed and accepts a stop. A missing service reads as
  // not running.
  bool serviceRunning(const std::string& name) {
    const WmiResult<Win32_Service> services = getCurrService(wmi);
    const Win32_Service* s = service(services, name);
    return s && s->AcceptStop;
  }
  bool pluginRunning() {
    const WmiResult<Win32_Process> processes = getCurrProcess(wmi);
    return std::any_of(processes.list.begin(), processes.list.end(),
                       [](const Win32_Process& p) { return p.Name == "zobrin-test-plugin.exe"; });
  }

  DiskFileSystem files;
  WinCommandRunner runner;
  RecordingNotifier notifier;
  WinWmiClient wmi;
  WinInstalledPrograms installed;
  // ctx is built from the members above it, so they must stay declared before it.
  AppContext ctx{files, runner, notifier, wmi, installed};
  std::wstring folder, plugin, log;
};

TEST_F(WineControl, StartThenStopACatalogueEntrysServiceAndProgram) {
  // Names that cmd.exe would cut apart, redirect or expand if they were not
  // handed over as one literal.
  for (const std::string name : {"Zobrin & Test Svc", "zobrin %OS% ^(x) |svc"}) {
    // Tags every failure in this round with the service name being tried.
    SCOPED_TRACE(name);
    notifier.texts.clear();
    ::DeleteFileW(log.c_str());
    TestService svc(name);
    ASSERT_EQ(svc.error(), "");

    // One catalogue entry: one program, launched as the copied plug-in with -tray, and one
    // service.
    oneTarget site;
    site.SiteName = "테스트 은행";
    site.Process = std::vector<Win32_Process>(1);
    (*site.Process)[0].Name = "zobrin-test-plugin.exe";
    (*site.Process)[0].CommandLine = narrow(plugin) + " -tray";
    site.Service = std::vector<Win32_Service>(1);
    (*site.Service)[0].Name = svc.name();
    const std::vector<oneTarget> entries = {site};

    ASSERT_FALSE(serviceRunning(svc.name()));
    ASSERT_FALSE(pluginRunning());
    // The start must bring the service up and launch the program. The log must then show the
    // single argument -tray, which proves the command line reached the program intact.
    processSvcStart(ctx, entries, activityEvent("start", {site.SiteName}));
    EXPECT_TRUE(eventually([&] { return serviceRunning(svc.name()); })) << "net start reached the service";
    EXPECT_TRUE(eventually([&] { return pluginRunning(); }));
    EXPECT_TRUE(eventually([&] { return pluginLog() == "[\"-tray\"]\n"; })) << pluginLog();
    EXPECT_EQ(
        notifier.texts,
        (std::vector<std::string>{"플러그인 실행: 테스트 은행\n1 개의 프로그램과 1 개의 서비스를 실행하였습니다."}));

    // The record has the real exit code of net start, and the start.
    const std::vector<ActivityCommand> started = ctx.activity.newestFirst().at(0).Commands;
    ASSERT_EQ(started.size(), 2u);
    EXPECT_EQ(started[0].Outcome, CommandOutcome::exited(0)) << started[0].Command;
    EXPECT_EQ(started[1].Outcome, kOutcomeStarted) << started[1].Command;

    // Everything runs now: a second start does nothing.
    processSvcStart(ctx, entries, activityEvent("start again"));
    EXPECT_EQ(notifier.texts.size(), 1u);
    EXPECT_EQ(pluginLog(), "[\"-tray\"]\n");

    // The stop must end both the service and the program, and add exactly one notice, the second.
    processSvcStop(ctx, entries, activityEvent("stop"));
    EXPECT_TRUE(eventually([&] { return !serviceRunning(svc.name()); })) << "net stop reached the service";
    EXPECT_TRUE(eventually([&] { return !pluginRunning(); }));
    ASSERT_EQ(notifier.texts.size(), 2u);
    EXPECT_EQ(notifier.texts[1],
              "플러그인 정지: 테스트 은행\n1 개의 프로그램과 1 개의 서비스가 정지되었습니다. 일부 서비스나 프로세스는 "
              "정지되지 못할 수 있습니다.");

    // A service that is not installed, and a program whose file is gone:
    // left out as not installed, with no command, and the notice says so.
    oneTarget missing;
    missing.SiteName = "없는 은행";
    missing.Service = std::vector<Win32_Service>(1);
    (*missing.Service)[0].Name = "ZobrinNoSuchService";
    missing.Process = std::vector<Win32_Process>(1);
    (*missing.Process)[0].Name = "zobrin-gone-plugin.exe";
    (*missing.Process)[0].CommandLine = narrow(folder) + "\\zobrin-gone-plugin.exe -tray";
    // Both commands are recorded as not installed. Only the last of the tally's five counts is
    // non-zero, and it is 2, matching those two commands.
    const PlugInResult result = processSvcStart(ctx, std::vector<oneTarget>{missing}, activityEvent("start"));
    const std::vector<ActivityCommand> skipped = ctx.activity.newestFirst().at(0).Commands;
    ASSERT_EQ(skipped.size(), 2u);
    EXPECT_EQ(skipped[0].Outcome, kOutcomeNotInstalled) << skipped[0].Command;
    EXPECT_EQ(skipped[1].Outcome, kOutcomeNotInstalled) << skipped[1].Command;
    EXPECT_EQ(result.tally, (PlugInTally{0, 0, 0, 0, 2}));
    EXPECT_EQ(notifier.texts.back(),
              "플러그인 실행: 없는 은행\n0 개의 프로그램과 0 개의 서비스를 실행하였습니다.\n설치되지 않음 2개 — "
              "자세한 것은 최근 활동");
  }
}

TEST_F(WineControl, AProgramWhoseNameHoldsAQuoteIsFoundRunning) {
  const std::wstring quoted = folder + L"\\it's zobrin.exe";
  ASSERT_TRUE(::CopyFileW(plugin.c_str(), quoted.c_str(), FALSE));
  // Before the launch, the copy under the quoted name is not running.
  EXPECT_FALSE(isRunningProcess(wmi, "it's zobrin.exe"));
  // An empty result from execCommandStart means the launch worked.
  ASSERT_FALSE(runner.execCommandStart(narrow(quoted), {"-tray"}));
  EXPECT_TRUE(eventually([&] { return isRunningProcess(wmi, "it's zobrin.exe"); }));
  // The name with a doubled quote must not match, so the name is compared exactly as given.
  EXPECT_FALSE(isRunningProcess(wmi, "it''s zobrin.exe"));
  (void)runner.execCommandRun("taskkill.exe", {"/IM", "it's zobrin.exe", "/F"});
  EXPECT_TRUE(eventually([&] { return !isRunningProcess(wmi, "it's zobrin.exe"); }));
  // Retries the delete until the killed process lets go of the file.
  eventually([&] { return ::DeleteFileW(quoted.c_str()) || ::GetLastError() == ERROR_FILE_NOT_FOUND; });
}

}  // namespace

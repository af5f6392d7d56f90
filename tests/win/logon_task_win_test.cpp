// The logon task's definition through the Task Scheduler's COM interface,
// for real under Wine. Wine's scheduler keeps a task's settings in the file
// it writes (system32\Tasks\NAME) but drops its trigger, principal and
// action. Its parser takes Priority, but not MultipleInstancesPolicy: Wine
// 8 reads and keeps every task as IgnoreNew, so Parallel is read back only
// from the definition's own text (natively, tests/native/shell_test.cpp)
// and here shown as Wine reads it.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <taskschd.h>

#include "app/logon_task.h"
#include "win/com_apartment_win.h"
#include "win/com_ptr_win.h"
#include "win/ole_owners_win.h"
#include "data/file_system.h"
#include "win/win_text_win.h"

namespace {

std::wstring taskFile(const std::wstring& name) {
  wchar_t system[MAX_PATH] = {};
  ::GetSystemDirectoryW(system, MAX_PATH);
  return std::wstring(system) + L"\\Tasks\\" + name;
}

// The file as text: UTF-16 after a byte-order mark, else UTF-8.
std::optional<std::string> readTaskFile(const std::wstring& path) {
  const std::optional<std::string> raw = DiskFileSystem().readFile(narrow(path));
  if (!raw) return std::nullopt;
  if (raw->size() >= 2 && static_cast<unsigned char>((*raw)[0]) == 0xFF &&
      static_cast<unsigned char>((*raw)[1]) == 0xFE) {
    std::wstring wide((raw->size() - 2) / 2, L'\0');
    std::memcpy(wide.data(), raw->data() + 2, wide.size() * 2);
    return narrow(wide);
  }
  return raw;
}

// The definition's settings as the scheduler parses them (a new task's
// definition given the text), unregistered.
struct ParsedSettings {
  HRESULT parsed = E_FAIL;
  int priority = -1;
  TASK_INSTANCES_POLICY instances = TASK_INSTANCES_IGNORE_NEW;
  std::wstring limit;
  VARIANT_BOOL disallowOnBatteries = VARIANT_TRUE, stopOnBatteries = VARIANT_TRUE;
};
ParsedSettings parse(const std::string& definition) {
  ParsedSettings got;
  const ComApartment apartment(::CoInitializeEx(nullptr, COINIT_MULTITHREADED), ::CoUninitialize);
  com_ptr<ITaskService> service;
  if (FAILED(::CoCreateInstance(CLSID_TaskScheduler, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskService, out(service)))) {
    return got;
  }
  ScopedVariant server, user, domain, password;
  if (FAILED(service.get()->Connect(*server, *user, *domain, *password))) return got;
  com_ptr<ITaskDefinition> task;
  if (FAILED(service.get()->NewTask(0, out(task)))) return got;
  unique_bstr xml(::SysAllocString(widen(definition).c_str()));
  got.parsed = task.get()->put_XmlText(xml.get());
  if (FAILED(got.parsed)) return got;
  com_ptr<ITaskSettings> settings;
  if (FAILED(task.get()->get_Settings(out(settings)))) return got;
  settings.get()->get_Priority(&got.priority);
  settings.get()->get_MultipleInstances(&got.instances);
  settings.get()->get_DisallowStartIfOnBatteries(&got.disallowOnBatteries);
  settings.get()->get_StopIfGoingOnBatteries(&got.stopOnBatteries);
  BSTR limit = nullptr;
  if (SUCCEEDED(settings.get()->get_ExecutionTimeLimit(&limit)) && limit) {
    got.limit = limit;
    ::SysFreeString(limit);
  }
  return got;
}

// A root folder that records what it is asked to register, for what the
// real scheduler under Wine does not check: the logon type and the account.
class RecordingFolder final : public ITaskFolder {
 public:
  struct Registration {
    std::wstring path, xml;
    LONG flags = -1;
    VARTYPE user = VT_ILLEGAL, password = VT_ILLEGAL, sddl = VT_ILLEGAL;
    TASK_LOGON_TYPE logon = TASK_LOGON_NONE;
  };
  std::vector<Registration> registered;
  HRESULT answer = S_OK;

  HRESULT STDMETHODCALLTYPE RegisterTask(BSTR path, BSTR xml, LONG flags, VARIANT user, VARIANT password,
                                         TASK_LOGON_TYPE logon, VARIANT sddl, IRegisteredTask** task) override {
    registered.push_back({path ? path : L"", xml ? xml : L"", flags, user.vt, password.vt, sddl.vt, logon});
    if (task) *task = nullptr;
    return answer;
  }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) override {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE get_Name(BSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Path(BSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetFolder(BSTR, ITaskFolder**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetFolders(LONG, ITaskFolderCollection**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE CreateFolder(BSTR, VARIANT, ITaskFolder**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE DeleteFolder(BSTR, LONG) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetTask(BSTR, IRegisteredTask**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetTasks(LONG, IRegisteredTaskCollection**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE DeleteTask(BSTR, LONG) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE RegisterTaskDefinition(BSTR, ITaskDefinition*, LONG, VARIANT, VARIANT, TASK_LOGON_TYPE,
                                                   VARIANT, IRegisteredTask**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetSecurityDescriptor(LONG, BSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetSecurityDescriptor(BSTR, LONG) override { return E_NOTIMPL; }
};

// The task runs as the group its principal names, for whichever member
// logs on: no account, no password, no stored credentials of anyone's, and
// registered over an earlier one of the name.
TEST(TaskScheduler, TheTaskIsRegisteredForTheGroupWithNoAccountOfItsOwn) {
  RecordingFolder folder;
  const std::string definition = logonTaskDefinition(R"(C:\Program Files\하로비\ZOBRIN.exe)");
  ASSERT_FALSE(registerTaskIn(folder, "BARAMSOL_ZOBRIN", definition));
  ASSERT_EQ(folder.registered.size(), 1u);
  const RecordingFolder::Registration& r = folder.registered[0];
  EXPECT_EQ(r.logon, TASK_LOGON_GROUP);
  EXPECT_EQ(r.user, VT_EMPTY);
  EXPECT_EQ(r.password, VT_EMPTY);
  EXPECT_EQ(r.sddl, VT_EMPTY);
  EXPECT_EQ(r.flags, TASK_CREATE_OR_UPDATE);
  EXPECT_EQ(r.path, L"BARAMSOL_ZOBRIN");
  EXPECT_EQ(narrow(r.xml), definition);

  folder.answer = E_ACCESSDENIED;
  const Error refused = registerTaskIn(folder, "BARAMSOL_ZOBRIN", definition);
  ASSERT_TRUE(refused);
  EXPECT_NE(refused.text().find("register the task BARAMSOL_ZOBRIN"), std::string::npos) << refused.text();
}

TEST(TaskScheduler, TheSchedulerReadsTheDefinitionsPriority) {
  const ParsedSettings read = parse(logonTaskDefinition(R"(C:\Program Files\하로비\ZOBRIN.exe)"));
  ASSERT_EQ(read.parsed, S_OK);
  EXPECT_EQ(read.priority, 4) << "a normal program's, not the default 7";
  EXPECT_EQ(read.limit, L"PT0S");
  EXPECT_EQ(read.disallowOnBatteries, VARIANT_FALSE);
  EXPECT_EQ(read.stopOnBatteries, VARIANT_FALSE);
  std::printf("[measured] MultipleInstancesPolicy Parallel (%d) reads back as %d\n", TASK_INSTANCES_PARALLEL,
              static_cast<int>(read.instances));
  // The scheduler's defaults where the definition says nothing, so the
  // reading is the definition's.
  const ParsedSettings bare = parse(
      "<?xml version=\"1.0\"?><Task version=\"1.2\" xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\">"
      "<Settings/><Actions><Exec><Command>x.exe</Command></Exec></Actions></Task>");
  ASSERT_EQ(bare.parsed, S_OK);
  EXPECT_EQ(bare.priority, 7);
}

TEST(TaskScheduler, TheDefinitionIsRegisteredFoundReplacedAndDeletedByName) {
  const std::string name = "ZOBRIN_TEST_TASK_" + std::to_string(::GetCurrentProcessId());
  WinTaskScheduler scheduler;
  EXPECT_FALSE(scheduler.hasTask(name));
  EXPECT_TRUE(scheduler.deleteTask(name)) << "a missing task cannot be deleted";

  const std::string definition = logonTaskDefinition(R"(C:\Program Files\하로비\ZOBRIN.exe)");
  const Error registered = scheduler.registerTask(name, definition);
  ASSERT_FALSE(registered) << registered.text();
  EXPECT_TRUE(scheduler.hasTask(name));
  EXPECT_FALSE(scheduler.hasTask(name + "_OTHER")) << "asked for by its whole name";

  // What the scheduler kept, read back by its own parser: the settings
  // that Wine keeps are the definition's.
  const std::optional<std::string> kept = readTaskFile(taskFile(widen(name)));
  ASSERT_TRUE(kept) << "the scheduler keeps the task in its folder";
  const ParsedSettings read = parse(*kept);
  ASSERT_EQ(read.parsed, S_OK) << *kept;
  EXPECT_EQ(read.priority, 4) << *kept;
  EXPECT_EQ(read.limit, L"PT0S") << *kept;
  EXPECT_EQ(read.disallowOnBatteries, VARIANT_FALSE) << *kept;
  EXPECT_EQ(read.stopOnBatteries, VARIANT_FALSE) << *kept;

  // Wine drops the action, so the command reads back as unknown there; the
  // removal at start-up then goes by the folder's settings.
  const std::optional<std::string> command = scheduler.taskCommand(name);
  std::printf("[measured] the registered task's command reads back as %s\n",
              command ? command->c_str() : "(unknown)");
  if (command) EXPECT_EQ(*command, R"(C:\Program Files\하로비\ZOBRIN.exe)");
  EXPECT_FALSE(scheduler.taskCommand(name + "_OTHER")) << "no such task";

  // Registered again over itself, as every start with BootRun on does.
  EXPECT_FALSE(scheduler.registerTask(name, definition));
  EXPECT_TRUE(scheduler.hasTask(name));

  EXPECT_FALSE(scheduler.deleteTask(name));
  EXPECT_FALSE(scheduler.hasTask(name));
  EXPECT_FALSE(readTaskFile(taskFile(widen(name))));
}

TEST(TaskScheduler, ADefinitionTheSchedulerCannotReadIsAFailureAndLeavesNoTask) {
  const std::string name = "ZOBRIN_TEST_BROKEN_" + std::to_string(::GetCurrentProcessId());
  WinTaskScheduler scheduler;
  const Error e = scheduler.registerTask(name, "<Task><Settings>");
  EXPECT_TRUE(e);
  EXPECT_NE(e.text().find("register the task " + name), std::string::npos) << e.text();
  EXPECT_FALSE(scheduler.hasTask(name));
}

}  // namespace

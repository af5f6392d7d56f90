// The Task Scheduler through its COM interface. The definition goes to the
// scheduler as text, so no file of it ever lies in a folder that another
// program of the user's could change before the elevated program reads it.
#include <windows.h>
// taskschd.h builds on the declarations of windows.h.
#include <taskschd.h>

#include "app/logon_task.h"
#include "win/com_apartment_win.h"
#include "win/com_ptr_win.h"
#include "win/ole_owners_win.h"
#include "win/system_error_win.h"
#include "win/win_text_win.h"

namespace {

// The scheduler's root folder, reached from a thread that is in a COM
// apartment (either kind: the scheduler lives in its own process).
Error rootFolder(com_ptr<ITaskFolder>& folder) {
  com_ptr<ITaskService> service;
  HRESULT hr = ::CoCreateInstance(CLSID_TaskScheduler, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskService, out(service));
  if (FAILED(hr)) return hresultError("reach the task scheduler", hr);
  // Empty: this machine, as the user that this program runs as.
  ScopedVariant server, user, domain, password;
  hr = service.get()->Connect(*server, *user, *domain, *password);
  if (FAILED(hr)) return hresultError("connect to the task scheduler", hr);
  unique_bstr root(::SysAllocString(L"\\"));
  if (!root) return hresultError("copy the folder's name", E_OUTOFMEMORY);
  hr = service.get()->GetFolder(root.get(), out(folder));
  if (FAILED(hr)) return hresultError("open the task scheduler's root folder", hr);
  return Error::none();
}

}  // namespace

bool WinTaskScheduler::hasTask(const std::string& name) {
  const ComApartment apartment(::CoInitializeEx(nullptr, COINIT_MULTITHREADED), ::CoUninitialize);
  if (!apartment.usable()) return false;
  com_ptr<ITaskFolder> folder;
  if (rootFolder(folder)) return false;
  unique_bstr path(::SysAllocString(widen(name).c_str()));
  if (!path) return false;
  com_ptr<IRegisteredTask> task;
  // out() hands the pointer over at the end of the statement.
  const HRESULT hr = folder.get()->GetTask(path.get(), out(task));
  return SUCCEEDED(hr) && task;
}

Error registerTaskIn(ITaskFolder& folder, const std::string& name, const std::string& definition) {
  unique_bstr path(::SysAllocString(widen(name).c_str()));
  unique_bstr xml(::SysAllocString(widen(definition).c_str()));
  if (!path || !xml) return hresultError("copy the task's definition", E_OUTOFMEMORY);
  // No account given: the definition's principal, the Administrators
  // group, runs it, in the session of whoever of it logs on.
  ScopedVariant user, password, sddl;
  com_ptr<IRegisteredTask> task;
  const HRESULT hr = folder.RegisterTask(path.get(), xml.get(), TASK_CREATE_OR_UPDATE, *user, *password,
                                         TASK_LOGON_GROUP, *sddl, out(task));
  if (FAILED(hr)) return hresultError("register the task " + name, hr);
  return Error::none();
}

Error WinTaskScheduler::registerTask(const std::string& name, const std::string& definition) {
  const ComApartment apartment(::CoInitializeEx(nullptr, COINIT_MULTITHREADED), ::CoUninitialize);
  if (!apartment.usable()) return hresultError("join a COM apartment", apartment.result());
  com_ptr<ITaskFolder> folder;
  if (Error e = rootFolder(folder)) return e;
  return registerTaskIn(*folder.get(), name, definition);
}

Error WinTaskScheduler::deleteTask(const std::string& name) {
  const ComApartment apartment(::CoInitializeEx(nullptr, COINIT_MULTITHREADED), ::CoUninitialize);
  if (!apartment.usable()) return hresultError("join a COM apartment", apartment.result());
  com_ptr<ITaskFolder> folder;
  if (Error e = rootFolder(folder)) return e;
  unique_bstr path(::SysAllocString(widen(name).c_str()));
  if (!path) return hresultError("copy the task's name", E_OUTOFMEMORY);
  const HRESULT hr = folder.get()->DeleteTask(path.get(), 0);
  if (FAILED(hr)) return hresultError("delete the task " + name, hr);
  return Error::none();
}

std::optional<std::string> WinTaskScheduler::taskCommand(const std::string& name) {
  const ComApartment apartment(::CoInitializeEx(nullptr, COINIT_MULTITHREADED), ::CoUninitialize);
  if (!apartment.usable()) return std::nullopt;
  com_ptr<ITaskFolder> folder;
  if (rootFolder(folder)) return std::nullopt;
  unique_bstr path(::SysAllocString(widen(name).c_str()));
  if (!path) return std::nullopt;
  com_ptr<IRegisteredTask> task;
  if (FAILED(folder.get()->GetTask(path.get(), out(task))) || !task) return std::nullopt;
  com_ptr<ITaskDefinition> definition;
  if (FAILED(task.get()->get_Definition(out(definition))) || !definition) return std::nullopt;
  com_ptr<IActionCollection> actions;
  if (FAILED(definition.get()->get_Actions(out(actions))) || !actions) return std::nullopt;
  com_ptr<IAction> action;
  // The collection counts from 1.
  if (FAILED(actions.get()->get_Item(1, out(action))) || !action) return std::nullopt;
  com_ptr<IExecAction> exec;
  if (FAILED(action.get()->QueryInterface(IID_IExecAction, out(exec))) || !exec) return std::nullopt;
  BSTR raw = nullptr;
  if (FAILED(exec.get()->get_Path(&raw)) || !raw) return std::nullopt;
  const unique_bstr command(raw);
  std::string text = narrow(command.get());
  // Written in quotes, so that a blank does not cut the path.
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
  return text;
}

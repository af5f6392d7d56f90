#include "app/desktop_shell_win.h"

#include <windows.h>
// The shell's headers build on the declarations of windows.h.
#include <exdisp.h>
#include <servprov.h>
#include <shldisp.h>
#include <shlguid.h>
#include <shlobj.h>

#include <system_error>
#include <thread>

#include "win/com_apartment_win.h"
#include "win/com_ptr_win.h"
#include "win/ole_owners_win.h"
#include "win/system_error_win.h"
#include "win/unique_handle_win.h"
#include "win/win_text_win.h"

namespace {

// The desktop window's view holds the shell's automation object, and that
// object lives in Explorer's process: what it starts, Explorer starts, with
// Explorer's token rather than this program's elevated one. Runs on a
// thread of its own, in a single-threaded apartment as the shell's objects
// expect, whatever apartment the caller is in.
Error openThroughDesktop(const std::string& address) {
  const ComApartment apartment(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE),
                               ::CoUninitialize);
  if (!apartment.usable()) return hresultError("join a COM apartment", apartment.result());

  com_ptr<IShellWindows> windows;
  HRESULT hr = ::CoCreateInstance(CLSID_ShellWindows, nullptr, CLSCTX_LOCAL_SERVER, IID_IShellWindows, out(windows));
  if (FAILED(hr)) return hresultError("reach the shell's windows", hr);

  ScopedVariant desktopFolder, noRoot;
  desktopFolder.get()->vt = VT_I4;
  desktopFolder.get()->lVal = CSIDL_DESKTOP;
  LONG desktopWindow = 0;
  com_ptr<IDispatch> desktop;
  hr = windows.get()->FindWindowSW(desktopFolder.get(), noRoot.get(), SWC_DESKTOP, &desktopWindow, SWFO_NEEDDISPATCH,
                                   out(desktop));
  // S_FALSE, with nothing handed over, when no desktop window is registered.
  if (hr != S_OK || !desktop) return hresultError("find the desktop window", FAILED(hr) ? hr : E_FAIL);

  com_ptr<IServiceProvider> services;
  hr = desktop.get()->QueryInterface(IID_IServiceProvider, out(services));
  if (FAILED(hr)) return hresultError("ask the desktop for its services", hr);
  com_ptr<IShellBrowser> browser;
  hr = services.get()->QueryService(SID_STopLevelBrowser, IID_IShellBrowser, out(browser));
  if (FAILED(hr)) return hresultError("reach the desktop's browser", hr);
  com_ptr<IShellView> view;
  hr = browser.get()->QueryActiveShellView(out(view));
  if (FAILED(hr) || !view) return hresultError("reach the desktop's view", FAILED(hr) ? hr : E_FAIL);
  com_ptr<IDispatch> background;
  hr = view.get()->GetItemObject(SVGIO_BACKGROUND, IID_IDispatch, out(background));
  if (FAILED(hr)) return hresultError("reach the desktop view's automation object", hr);
  com_ptr<IShellFolderViewDual> folderView;
  hr = background.get()->QueryInterface(IID_IShellFolderViewDual, out(folderView));
  if (FAILED(hr)) return hresultError("reach the desktop's folder view", hr);
  com_ptr<IDispatch> application;
  hr = folderView.get()->get_Application(out(application));
  if (FAILED(hr) || !application) return hresultError("reach the shell's application", FAILED(hr) ? hr : E_FAIL);
  com_ptr<IShellDispatch2> shell;
  hr = application.get()->QueryInterface(IID_IShellDispatch2, out(shell));
  if (FAILED(hr)) return hresultError("reach the shell's dispatch", hr);

  unique_bstr file(::SysAllocString(widen(address).c_str()));
  if (!file) return hresultError("copy the address", E_OUTOFMEMORY);
  // Empty variants leave the arguments, folder, verb and window to the
  // shell's defaults: the address's own program, shown normally.
  ScopedVariant arguments, folder, verb, show;
  hr = shell.get()->ShellExecute(file.get(), *arguments, *folder, *verb, *show);
  // The query stays out of the text: the console's opening address carries
  // its key there.
  if (FAILED(hr)) return hresultError("have the shell open " + address.substr(0, address.find('?')), hr);
  return Error::none();
}

}  // namespace

Error WinDesktopShell::open(const std::string& address) {
  unique_kernel_handle done(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!done) return win32Error("make the shell call's event");
  Error result;
  std::thread call;
  try {
    call = std::thread([&] {
      result = openThroughDesktop(address);
      ::SetEvent(done.get());
    });
  } catch (const std::system_error& e) {
    return Error::of(std::string("start the shell call's thread: ") + e.what());
  }
  // Meanwhile the calling thread goes on handling the messages sent to its
  // windows (the tray's thread opens pages too): Explorer may send a message
  // to every top-level window while it opens the address, and must never
  // wait for a thread that waits for it. Posted messages wait for the loop.
  const HANDLE waitFor = done.get();
  for (;;) {
    const DWORD woke = ::MsgWaitForMultipleObjects(1, &waitFor, FALSE, INFINITE, QS_SENDMESSAGE);
    if (woke != WAIT_OBJECT_0 + 1) break;
    MSG msg;
    ::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
  }
  call.join();
  return result;
}

#include "app/toast_win.h"

#include <windows.h>
// The runtime headers build on the declarations of windows.h.
#include <inspectable.h>
#include <roapi.h>
#include <winstring.h>

#include <cstdio>
#include <string_view>

#include "win/com_apartment_win.h"
#include "win/com_ptr_win.h"
#include "win/system_error_win.h"
#include "win/unique_handle_win.h"
#include "win/win_text_win.h"

namespace {

// MinGW-w64 has no Windows.UI.Notifications header, so the interfaces used here are declared by hand. Only the
// vtable layout matters: methods stay in their ABI order, and a method that is never called still holds its slot.

constexpr IID kIidToastNotificationManagerStatics = {
    0x50ac103f, 0xd235, 0x4598, {0xbb, 0xef, 0x98, 0xfe, 0x4d, 0x1a, 0x3a, 0xd4}};
constexpr IID kIidToastNotificationFactory = {
    0x04124b20, 0x82c6, 0x4229, {0xb1, 0x09, 0xfd, 0x9e, 0xd4, 0x66, 0x2b, 0x53}};
constexpr IID kIidXmlDocumentIO = {0x6cd0e74e, 0xee65, 0x4489, {0x9e, 0xbf, 0xca, 0x43, 0xe8, 0x7b, 0xa6, 0x37}};
constexpr IID kIidXmlDocument = {0xf7f3a506, 0x1e87, 0x42d6, {0xbc, 0xfb, 0xb8, 0xc8, 0x09, 0xfa, 0x54, 0x94}};

// Windows.UI.Notifications.IToastNotifier; the toast is passed as its IInspectable.
struct IToastNotifier : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE Show(IInspectable* notification) = 0;
};

struct IToastNotificationManagerStatics : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE CreateToastNotifier(IToastNotifier** result) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateToastNotifierWithId(HSTRING applicationId, IToastNotifier** result) = 0;
};

// Windows.UI.Notifications.IToastNotificationFactory; `content` is an IXmlDocument.
struct IToastNotificationFactory : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE CreateToastNotification(IInspectable* content, IInspectable** result) = 0;
};

struct IXmlDocumentIO : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE LoadXml(HSTRING xml) = 0;
};

// The runtime functions come from combase.dll at run time rather than from an import library: an import would stop
// the program from starting at all on systems without the runtime, where the tray balloon is all there is.
struct Runtime {
  decltype(&::RoInitialize) initialize = nullptr;
  decltype(&::RoUninitialize) uninitialize = nullptr;
  decltype(&::RoGetActivationFactory) getActivationFactory = nullptr;
  decltype(&::RoActivateInstance) activateInstance = nullptr;
  decltype(&::WindowsCreateString) createString = nullptr;
  decltype(&::WindowsDeleteString) deleteString = nullptr;
  Error missing;  // set when the functions above are unusable
};

template <class Fn>
bool resolve(HMODULE module, const char* name, Fn& fn) {
  fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
  return fn != nullptr;
}

Runtime loadRuntime() {
  unique_hmodule combase(::LoadLibraryExW(L"combase.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
  Runtime rt;
  if (!combase) {
    rt.missing = win32Error("load combase.dll");
    return rt;
  }
  if (!resolve(combase.get(), "RoInitialize", rt.initialize) ||
      !resolve(combase.get(), "RoUninitialize", rt.uninitialize) ||
      !resolve(combase.get(), "RoGetActivationFactory", rt.getActivationFactory) ||
      !resolve(combase.get(), "RoActivateInstance", rt.activateInstance) ||
      !resolve(combase.get(), "WindowsCreateString", rt.createString) ||
      !resolve(combase.get(), "WindowsDeleteString", rt.deleteString)) {
    Runtime incomplete;
    incomplete.missing = win32Error("find the runtime functions in combase.dll");
    return incomplete;
  }
  // Never unloaded: the runtime keeps worker threads running inside the library after the last object is gone.
  (void)combase.release();
  return rt;
}

const Runtime& runtime() {
  static const Runtime loaded = loadRuntime();
  return loaded;
}

struct HStringTraits {
  using pointer = HSTRING;
  static pointer invalid() { return nullptr; }
  static bool valid(pointer h) { return h != nullptr; }
  static void close(pointer h) { runtime().deleteString(h); }
};
using unique_hstring = unique_handle<HStringTraits>;

HRESULT createString(const Runtime& rt, std::wstring_view text, unique_hstring& result) {
  return rt.createString(text.data(), static_cast<UINT32>(text.size()), out(result));
}

Error setString(HKEY key, const wchar_t* name, const std::wstring& value) {
  const auto bytes = static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t));
  const LSTATUS status = ::RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), bytes);
  if (status != ERROR_SUCCESS) return win32Error("set " + narrow(name), static_cast<DWORD>(status));
  return Error::none();
}

}  // namespace

Error registerToastIdentity(const std::wstring& appId, const std::wstring& displayName, const std::wstring& iconPath) {
  // An empty id would write into the AppUserModelId key itself, and a backslash would reach into a subkey.
  if (appId.empty() || appId.find(L'\\') != std::wstring::npos) {
    return Error::of("invalid application id \"" + narrow(appId) + "\"");
  }
  const std::wstring path = L"Software\\Classes\\AppUserModelId\\" + appId;
  unique_hkey key;
  const LSTATUS status = ::RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                           KEY_SET_VALUE, nullptr, out(key), nullptr);
  if (status != ERROR_SUCCESS) return win32Error("create the AppUserModelId key", static_cast<DWORD>(status));
  if (Error e = setString(key.get(), L"DisplayName", displayName)) return e;
  return setString(key.get(), L"IconUri", iconPath);
}

Error showWinRtToast(const std::wstring& appId, const std::wstring& xml) {
  const Runtime& rt = runtime();
  if (rt.missing) return rt.missing;

  // Declared first so that every object below is released before the apartment is left.
  const ComApartment apartment(rt.initialize(RO_INIT_MULTITHREADED), rt.uninitialize);
  if (!apartment.usable()) return hresultError("RoInitialize", apartment.result());

  HRESULT hr = S_OK;
  unique_hstring managerClass;
  unique_hstring xmlDocumentClass;
  unique_hstring toastClass;
  unique_hstring appIdString;
  unique_hstring xmlString;
  if (FAILED(hr = createString(rt, L"Windows.UI.Notifications.ToastNotificationManager", managerClass)) ||
      FAILED(hr = createString(rt, L"Windows.Data.Xml.Dom.XmlDocument", xmlDocumentClass)) ||
      FAILED(hr = createString(rt, L"Windows.UI.Notifications.ToastNotification", toastClass)) ||
      FAILED(hr = createString(rt, appId, appIdString)) || FAILED(hr = createString(rt, xml, xmlString))) {
    return hresultError("WindowsCreateString", hr);
  }

  com_ptr<IToastNotificationManagerStatics> manager;
  hr = rt.getActivationFactory(managerClass.get(), kIidToastNotificationManagerStatics, out(manager));
  if (FAILED(hr)) return hresultError("RoGetActivationFactory ToastNotificationManager", hr);
  com_ptr<IToastNotifier> notifier;
  hr = manager.get()->CreateToastNotifierWithId(appIdString.get(), out(notifier));
  if (FAILED(hr)) return hresultError("CreateToastNotifierWithId", hr);

  com_ptr<IInspectable> xmlInstance;
  hr = rt.activateInstance(xmlDocumentClass.get(), out(xmlInstance));
  if (FAILED(hr)) return hresultError("RoActivateInstance XmlDocument", hr);
  com_ptr<IXmlDocumentIO> xmlLoader;
  hr = xmlInstance.get()->QueryInterface(kIidXmlDocumentIO, out(xmlLoader));
  if (FAILED(hr)) return hresultError("QueryInterface IXmlDocumentIO", hr);
  hr = xmlLoader.get()->LoadXml(xmlString.get());
  if (FAILED(hr)) return hresultError("LoadXml", hr);
  com_ptr<IInspectable> xmlDocument;
  hr = xmlInstance.get()->QueryInterface(kIidXmlDocument, out(xmlDocument));
  if (FAILED(hr)) return hresultError("QueryInterface IXmlDocument", hr);

  com_ptr<IToastNotificationFactory> toastFactory;
  hr = rt.getActivationFactory(toastClass.get(), kIidToastNotificationFactory, out(toastFactory));
  if (FAILED(hr)) return hresultError("RoGetActivationFactory ToastNotification", hr);
  com_ptr<IInspectable> toast;
  hr = toastFactory.get()->CreateToastNotification(xmlDocument.get(), out(toast));
  if (FAILED(hr)) return hresultError("CreateToastNotification", hr);

  hr = notifier.get()->Show(toast.get());
  if (FAILED(hr)) return hresultError("Show", hr);
  return Error::none();
}

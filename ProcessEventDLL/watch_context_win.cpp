#include "ProcessEventDLL/watch_context_win.h"

#include <oleauto.h>

#include <new>
#include <string_view>

#include "base/browsers.h"
#include "win/ole_owners_win.h"

namespace {

// The four interfaces one kind of event goes through, from the apartment to
// the stub sink that WMI is given.
struct KindSlots {
  com_ptr<IUnsecuredApartment>& apartment;
  com_ptr<EventSink>& sink;
  com_ptr<IUnknown>& stub;
  com_ptr<IWbemObjectSink>& stubSink;
};

KindSlots slotsOf(ProcessEventContext& c, EventKind kind) {
  if (kind == EventKind::creation) return {c.creationApartment, c.creationSink, c.creationStub, c.creationStubSink};
  return {c.deletionApartment, c.deletionSink, c.deletionStub, c.deletionStubSink};
}

StartOutcome failure(StartStep step, HRESULT hr, EventKind kind = EventKind::creation) { return {step, kind, hr}; }

// The sink is handed to WMI through a stub of an unsecured apartment, so
// that WMI's calls back into this process pass without an access check on
// the caller.
StartOutcome makeStubSink(ProcessEventContext& context, EventKind kind, int port) {
  KindSlots slots = slotsOf(context, kind);
  HRESULT hr = ::CoCreateInstance(CLSID_UnsecuredApartment, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnsecuredApartment,
                                  out(slots.apartment));
  if (FAILED(hr)) return failure(StartStep::createApartment, hr, kind);
  slots.sink.reset(new (std::nothrow) EventSink(port, kind, context.worker));
  if (!slots.sink) return failure(StartStep::createSink, E_OUTOFMEMORY, kind);
  slots.sink.get()->AddRef();
  hr = slots.apartment.get()->CreateObjectStub(slots.sink.get(), out(slots.stub));
  if (FAILED(hr)) return failure(StartStep::createStub, hr, kind);
  hr = slots.stub.get()->QueryInterface(IID_IWbemObjectSink, out(slots.stubSink));
  if (FAILED(hr)) return failure(StartStep::queryStubSink, hr, kind);
  return {};
}

void releaseAll(ProcessEventContext& c) {
  c.services.reset();
  c.locator.reset();
  c.creationApartment.reset();
  c.creationStub.reset();
  c.creationSink.reset();
  c.creationStubSink.reset();
  c.deletionApartment.reset();
  c.deletionStub.reset();
  c.deletionSink.reset();
  c.deletionStubSink.reset();
}

// The start after joining COM, which is left to the caller: a failure to
// join is the only one that leaves nothing to undo.
StartOutcome connectAndSubscribe(ProcessEventContext& c, int port, bool& creationAccepted, bool& deletionAccepted) {
  HRESULT hr = ::CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_DEFAULT,
                                      RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE, nullptr);
  if (FAILED(hr)) return failure(StartStep::setSecurity, hr);
  hr = ::CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator, out(c.locator));
  if (FAILED(hr)) return failure(StartStep::createLocator, hr);
  const unique_bstr ns(::SysAllocString(L"ROOT\\CIMV2"));
  // At logon WMI may not answer yet; with the longest wait bounded (two
  // minutes) a WMI that hangs cannot hold the start-up, and so the program,
  // for ever.
  hr = c.locator.get()->ConnectServer(ns.get(), nullptr, nullptr, nullptr, WBEM_FLAG_CONNECT_USE_MAX_WAIT, nullptr,
                                      nullptr, out(c.services));
  if (FAILED(hr)) return failure(StartStep::connectServer, hr);
  hr = ::CoSetProxyBlanket(c.services.get(), RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr, RPC_C_AUTHN_LEVEL_CALL,
                           RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE);
  if (FAILED(hr)) return failure(StartStep::setProxyBlanket, hr);

  for (const EventKind kind : {EventKind::creation, EventKind::deletion}) {
    if (const StartOutcome made = makeStubSink(c, kind, port); !made.started()) return made;
  }
  // Running before the first subscription, so that no event finds it not
  // yet there; as late as that, so that a start that fails before makes no
  // thread (under Wine every start does).
  if (!c.worker->start()) return failure(StartStep::startWorker, E_OUTOFMEMORY);

  const unique_bstr language(::SysAllocString(L"WQL"));
  const unique_bstr creation(::SysAllocString(browserEventQuery(L"__InstanceCreationEvent").c_str()));
  const unique_bstr deletion(::SysAllocString(browserEventQuery(L"__InstanceDeletionEvent").c_str()));
  const HRESULT creationHr = c.services.get()->ExecNotificationQueryAsync(
      language.get(), creation.get(), WBEM_FLAG_SEND_STATUS, nullptr, c.creationStubSink.get());
  creationAccepted = SUCCEEDED(creationHr);
  // The second subscription is asked for whatever became of the first.
  const HRESULT deletionHr = c.services.get()->ExecNotificationQueryAsync(
      language.get(), deletion.get(), WBEM_FLAG_SEND_STATUS, nullptr, c.deletionStubSink.get());
  deletionAccepted = SUCCEEDED(deletionHr);
  if (!creationAccepted) return failure(StartStep::subscribe, creationHr, EventKind::creation);
  if (!deletionAccepted) return failure(StartStep::subscribe, deletionHr, EventKind::deletion);
  return {};
}

}  // namespace

std::wstring browserEventQuery(const wchar_t* eventClass) {
  std::wstring query =
      std::wstring(L"SELECT * FROM ") + eventClass + L" WITHIN 1 WHERE TargetInstance ISA 'Win32_Process' AND ( ";
  const wchar_t* separator = L"";
  for (std::string_view name : kBrowserExecutables) {
    query += separator;
    query += L"TargetInstance.Name='" + std::wstring(name.begin(), name.end()) + L"'";
    separator = L" OR ";
  }
  return query + L" )";
}

StartOutcome startWatching(ProcessEventContext& context, int port) {
  const HRESULT hr = ::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  if (FAILED(hr)) return failure(StartStep::joinCom, hr);

  bool creationAccepted = false;
  bool deletionAccepted = false;
  const StartOutcome outcome = connectAndSubscribe(context, port, creationAccepted, deletionAccepted);
  if (outcome.started()) {
    context.running = 1;
    return outcome;
  }
  cancelAndRelease(context, creationAccepted, deletionAccepted);
  ::CoUninitialize();
  return outcome;
}

void stopWatching(ProcessEventContext& context) {
  // A failed start released everything and left COM already.
  if (context.running != 1) return;
  cancelAndRelease(context, true, true);
  ::CoUninitialize();
  context.running = 0;
}

void cancelAndRelease(ProcessEventContext& context, bool creationAccepted, bool deletionAccepted) {
  // The events still queued are dropped, before the cancels, so that the
  // worker cannot take one up while they run; one that WMI delivers until
  // the cancels are done is refused. The watch ends with the program, and
  // their window looks and reports would only hold up its exit.
  if (context.worker) context.worker->close();
  if (creationAccepted) (void)context.services.get()->CancelAsyncCall(context.creationStubSink.get());
  if (deletionAccepted) (void)context.services.get()->CancelAsyncCall(context.deletionStubSink.get());
  // Then the event that the worker handles ends, and the thread with it.
  if (context.worker) context.worker->stop();
  releaseAll(context);
}

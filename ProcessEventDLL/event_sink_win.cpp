/*
 * Carries the sink's COM side: an interlocked reference count that deletes the sink when it
 * reaches zero, queries answered for IUnknown and IWbemObjectSink alone, and Indicate, which hands
 * each delivery to queueEvents for the worker and reports success to WMI whatever happened.
 */
#include "ProcessEventDLL/event_sink_win.h"

#include "ProcessEventDLL/event_delivery_win.h"

HRESULT STDMETHODCALLTYPE EventSink::QueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_IWbemObjectSink) {
    *object = static_cast<IWbemObjectSink*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE EventSink::AddRef() { return static_cast<ULONG>(::InterlockedIncrement(&references_)); }

ULONG STDMETHODCALLTYPE EventSink::Release() {
  const LONG left = ::InterlockedDecrement(&references_);
  // Deciding on the value the decrement returned, not on references_, keeps a concurrent AddRef or
  // Release from changing which call deletes.
  if (left == 0) delete this;
  return static_cast<ULONG>(left);
}

HRESULT STDMETHODCALLTYPE EventSink::Indicate(LONG count, IWbemClassObject** objects) {
  // A sink made with a null worker drops every delivery and still answers success.
  if (!worker_) return WBEM_S_NO_ERROR;
  try {
    queueEvents(count, objects, kind_, port_, *worker_, actions_);
  } catch (...) {
    // Out of memory for the events' copies: they are lost, and no exception
    // may leave a COM call.
  }
  return WBEM_S_NO_ERROR;
}

HRESULT STDMETHODCALLTYPE EventSink::SetStatus(LONG, HRESULT, BSTR, IWbemClassObject*) { return WBEM_S_NO_ERROR; }

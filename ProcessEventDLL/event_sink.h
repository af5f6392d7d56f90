#pragma once

#include <windows.h>
// wbemidl.h builds on the COM declarations of windows.h.
#include <wbemidl.h>

#include "ProcessEventDLL/event_kind.h"

// The receiver of one event subscription. WMI calls it through its
// apartment's stub on worker threads of the multithreaded apartment, also
// several at once, so it keeps nothing that changes but its count.
class EventSink final : public IWbemObjectSink {
 public:
  // Made with no reference; its owner takes the first.
  EventSink(int port, EventKind kind) : port_(port), kind_(kind) {}
  EventSink(const EventSink&) = delete;
  EventSink& operator=(const EventSink&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  HRESULT STDMETHODCALLTYPE Indicate(LONG count, IWbemClassObject** objects) override;
  HRESULT STDMETHODCALLTYPE SetStatus(LONG flags, HRESULT result, BSTR text, IWbemClassObject* object) override;

 private:
  ~EventSink() = default;  // only the last Release deletes it

  LONG references_ = 0;
  const int port_;
  const EventKind kind_;
};

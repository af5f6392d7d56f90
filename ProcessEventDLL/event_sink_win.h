#pragma once

#include <windows.h>
// wbemidl.h builds on the COM declarations of windows.h.
#include <wbemidl.h>

#include <memory>

#include "ProcessEventDLL/event_delivery_win.h"
#include "ProcessEventDLL/event_kind.h"
#include "ProcessEventDLL/event_worker.h"

// The receiver of one event subscription. WMI calls it through its
// apartment's stub on worker threads of the multithreaded apartment, also
// several at once, so it keeps nothing that changes but its count; the
// worker takes events from any thread. Each call reads its events and
// hands them to the worker, and returns before any window look or report.
class EventSink final : public IWbemObjectSink {
 public:
  // Made with no reference; its owner takes the first. The worker is
  // shared: WMI may hold the stub, and so the sink, past the end of the
  // watch, and a late call then finds the worker stopped and drops its
  // events.
  EventSink(int port, EventKind kind, std::shared_ptr<EventWorker> worker, DeliveryActions actions = consoleActions())
      : port_(port), kind_(kind), worker_(std::move(worker)), actions_(std::move(actions)) {}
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
  const std::shared_ptr<EventWorker> worker_;
  const DeliveryActions actions_;
};

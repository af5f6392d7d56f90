#pragma once

#include <windows.h>
// wbemidl.h builds on the COM declarations of windows.h.
#include <wbemidl.h>

#include <memory>
#include <string>

#include "ProcessEventDLL/event_kind.h"
#include "ProcessEventDLL/event_sink_win.h"
#include "ProcessEventDLL/event_worker.h"
#include "win/com_ptr_win.h"

// Everything one watch holds, from the WMI connection to the stubs that WMI
// calls and the worker that their sinks hand the events to.
struct ProcessEventContext {
  std::shared_ptr<EventWorker> worker = std::make_shared<EventWorker>();
  com_ptr<IWbemLocator> locator;
  com_ptr<IWbemServices> services;
  com_ptr<IUnsecuredApartment> creationApartment;
  com_ptr<IUnsecuredApartment> deletionApartment;
  com_ptr<EventSink> creationSink;
  com_ptr<EventSink> deletionSink;
  com_ptr<IUnknown> creationStub;
  com_ptr<IUnknown> deletionStub;
  com_ptr<IWbemObjectSink> creationStubSink;
  com_ptr<IWbemObjectSink> deletionStubSink;
  LONG running = 0;
};

// The steps of a start, to tell which one failed.
enum class StartStep {
  none,
  joinCom,
  setSecurity,
  createLocator,
  connectServer,
  setProxyBlanket,
  createApartment,
  createSink,
  createStub,
  queryStubSink,
  startWorker,
  subscribe,
};

struct StartOutcome {
  StartStep failedStep = StartStep::none;
  EventKind kind = EventKind::creation;  // for the steps made once per kind
  HRESULT result = S_OK;

  bool started() const { return failedStep == StartStep::none; }
};

// The event query for the watched browsers' processes, of one event class
// (__InstanceCreationEvent or __InstanceDeletionEvent), polled once a second.
std::wstring browserEventQuery(const wchar_t* eventClass);

// Joins COM, sets the process's COM security, starts the worker and
// subscribes to the creation and the deletion of browser processes,
// reporting to the console on the port. A failed start is undone before it
// returns: the subscriptions that were accepted are cancelled, the worker
// is stopped, every interface is released and COM is left. Not from
// DllMain: it makes a thread.
StartOutcome startWatching(ProcessEventContext& context, int port);

// Cancels both subscriptions, stops the worker and leaves COM on the calling
// thread; does nothing when the watch never started. It waits for the
// event that the worker handles (a window look of up to a second, or a
// report) and drops those still queued. Not from DllMain: it joins a
// thread. The context can start again afterwards.
void stopWatching(ProcessEventContext& context);

// Cancels the subscriptions that WMI accepted, stops the worker and
// releases every interface held, in one fixed order: the services, the
// locator, then per kind the apartment, the stub, the sink and the stub
// sink. Both the undo of a start and the stop end this way.
void cancelAndRelease(ProcessEventContext& context, bool creationAccepted, bool deletionAccepted);

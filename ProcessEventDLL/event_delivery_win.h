#pragma once

#include <windows.h>
// wbemidl.h builds on the COM declarations of windows.h.
#include <wbemidl.h>

#include <functional>
#include <string_view>

#include "ProcessEventDLL/event_kind.h"
#include "ProcessEventDLL/event_worker.h"

// One event as the worker handles it. It is read on WMI's thread, so that
// no WMI object leaves the call that handed it over.
struct ProcessEvent {
  EventKind kind;
  LONG processId;
};

// What a delivery does with a process: the sink hands in FindBrowserWindow
// and ReportToConsole, the tests their own.
struct DeliveryActions {
  std::function<HWND(DWORD processId)> findBrowserWindow;
  std::function<void(EventKind kind, int port, LONG processId, HWND window)> reportToConsole;
};

// FindBrowserWindow and ReportToConsole.
DeliveryActions consoleActions();

// WMI's part, on the calling thread: reads the event objects of one
// delivery in array order and hands each event to the worker, then returns
// without waiting for any. Passed over are an object whose target instance,
// name or process id cannot be read, and the creation of a browser's child
// process; a creation without a readable command line is handed on, since
// the browser's own process may show none. Deletions are handed on
// whatever their command line: the program drops those of processes it
// does not know. Takes no reference that it does not give back.
void queueEvents(LONG count, IWbemClassObject* const* objects, EventKind kind, int port, EventWorker& worker,
                 const DeliveryActions& actions);

// The worker's part for one event: a started process is reported once its
// window is found, an ended one at once.
void deliverEvent(const ProcessEvent& event, int port, const DeliveryActions& actions);

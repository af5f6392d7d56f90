#pragma once

#include <windows.h>
// wbemidl.h builds on the COM declarations of windows.h.
#include <wbemidl.h>

#include <functional>

#include "ProcessEventDLL/event_kind.h"

// What a delivery does with a process: the sink hands in FindBrowserWindow
// and ReportToConsole, the tests their own.
struct DeliveryActions {
  std::function<HWND(DWORD processId)> findBrowserWindow;
  std::function<void(EventKind kind, int port, LONG processId, HWND window)> reportToConsole;
};

// Handles the event objects of one delivery in array order on the calling
// thread: a started process is reported once its window is found, an ended
// one at once. An object whose target instance, name or process id cannot
// be read is skipped. Takes no reference that it does not give back.
void deliverEvents(LONG count, IWbemClassObject* const* objects, EventKind kind, int port,
                   const DeliveryActions& actions);

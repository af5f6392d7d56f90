#pragma once

#include <windows.h>

#include "ProcessEventDLL/event_kind.h"

// Sends one report to the console's loopback server and waits for the
// reply's status line. A report that cannot be sent is dropped: the console
// may not listen yet, or not any more.
void ReportToConsole(EventKind kind, int port, LONG processId, HWND window);

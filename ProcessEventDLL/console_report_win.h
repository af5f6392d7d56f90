#pragma once

#include <windows.h>

#include "ProcessEventDLL/event_kind.h"

// Takes the console's key from the executable of the process (see
// host_key.h), for every report after it; without that export the reports
// go without a key, and the console refuses them. Called once, before the
// first report can be sent.
void takeHostConsoleKey();

// Sends one report to the console's loopback server, with the key, and
// waits for the reply's status line; returns the status, or 0 when the
// report could not be sent and was dropped: the console may not listen yet,
// or not any more.
int ReportToConsole(EventKind kind, int port, LONG processId, HWND window);

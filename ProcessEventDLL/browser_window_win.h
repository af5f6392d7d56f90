#pragma once

#include <windows.h>

// A browser's main window: a visible top-level window with a caption that
// no other window owns. Child processes of a browser have none.
bool isBrowserWindowCandidate(HWND parent, HWND desktop, LONG style);

// The first such window of the process in the desktop's order, looked for
// in three passes 300 ms apart, since a new browser process shows its
// window a little after WMI reports it. Null when none appeared.
HWND FindBrowserWindow(DWORD processId);

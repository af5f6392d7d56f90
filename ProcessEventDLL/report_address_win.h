#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "ProcessEventDLL/event_kind.h"

// The console address of one report: /newProcess with the window for a
// started browser, /delProcess for an ended process. The handle and the
// time go out as their low 32 bits read as signed numbers, as the console
// expects them.
std::wstring reportAddress(EventKind kind, int port, LONG processId, HWND window, std::int64_t secondsSince1970);

#pragma once

// How the event library learns the console's key: the program that loads
// it exports a function that hands it over, found by name in the process's
// own executable. Nothing leaves the process, so nothing that the program
// starts (every plug-in, every cmd.exe) inherits the key, as it would an
// environment variable.

// Resolved with GetProcAddress(GetModuleHandleW(nullptr), ...).
constexpr const char* kHostKeyExport = "ZobrinConsoleKey";
// The key's text, alive as long as the process; empty when there is none.
using HostKeyFn = const char* (*)();

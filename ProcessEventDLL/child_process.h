#pragma once

// Which started processes are a browser's children, never to have a window
// of their own: the library passes over their creation, since looking for
// a window costs it up to a second for each, and a browser starts dozens.

#include <string_view>

// Whether a command line is that of a browser's child process. Chromium
// (Chrome, Edge, Whale) starts its renderers, its GPU process, its
// utilities and its crash handler from the browser's own executable with
// an argument --type=KIND; Firefox starts its content, GPU, socket and
// utility processes with an argument -contentproc. Either counts only as an
// argument of its own (where it starts one, and -contentproc where it ends
// one too), so that an address the browser was asked to open, which may
// hold the text, does not.
bool isBrowserChildProcess(std::wstring_view commandLine);

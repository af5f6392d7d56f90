// The browser event library: reports started and ended browser processes to
// the console. Its two entries are the library's only exports (see the .def
// file).
#include <windows.h>

#include "ProcessEventDLL/console_report_win.h"
#include "ProcessEventDLL/watch_context_win.h"

namespace {

// A plain pointer rather than an owner object: an owner's destructor would
// release COM interfaces and join the worker while the loader detaches the
// library at process exit, when neither is safe any more (the join would
// wait under the loader lock). DestroyProcessEvent stops and frees it.
ProcessEventContext* g_context = nullptr;

}  // namespace

extern "C" {

int InitProcessEvent(int port) {
  // The program starts the watch once. A second start would find the COM
  // security set and, on its way out, release a running watch's interfaces
  // without cancelling them; an idle context (a failed start) is reused.
  if (g_context && g_context->running) return 1;
  if (!g_context) g_context = new ProcessEventContext();
  // Before the subscriptions: no report goes out without the key.
  takeHostConsoleKey();
  return startWatching(*g_context, port).started() ? 0 : 1;
}

void DestroyProcessEvent() {
  if (!g_context) return;
  stopWatching(*g_context);
  delete g_context;
  g_context = nullptr;
}

}  // extern "C"

// Nothing happens here: the worker's thread is made by InitProcessEvent and
// joined by DestroyProcessEvent, since under the loader lock either would
// wait for the lock itself.
BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }

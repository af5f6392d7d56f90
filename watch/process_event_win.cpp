#include "watch/process_event_win.h"

#include <windows.h>

#include "context/app_context.h"
#include "data/file_system.h"
#include "win/unique_handle_win.h"
#include "win/win_text_win.h"

namespace {

using InitProcessEventFn = int (*)(int port);
using DestroyProcessEventFn = void (*)();

}  // namespace

Error loadProcessEventLibrary(AppContext& ctx, int port) {
  // By full path: a bare name would let the search order pick up a copy
  // from somewhere else, such as the working directory.
  if (ctx.exeDir.empty()) return Error::of("DLL Load failed");
  const std::wstring path = widen(ctx.fs.join(ctx.exeDir, kEventLibraryName));
  unique_hmodule library(::LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
  if (!library) return Error::of("DLL Load failed");

  const auto init = reinterpret_cast<InitProcessEventFn>(
      reinterpret_cast<void*>(::GetProcAddress(library.get(), "InitProcessEvent")));
  if (!init) return Error::of("processEventInitProc not found");
  const auto destroy = reinterpret_cast<DestroyProcessEventFn>(
      reinterpret_cast<void*>(::GetProcAddress(library.get(), "DestroyProcessEvent")));
  if (!destroy) return Error::of("processEventDestroyProc not found");

  // The library stays loaded for the rest of the process.
  (void)library.release();
  ctx.destroyProcessEvent = destroy;
  ctx.watchStatus.libraryLoaded = true;
  // 0 once its subscriptions are accepted; otherwise the program runs on
  // without its reports, and the page says so.
  ctx.watchStatus.librarySubscribed = init(port) == 0;
  return Error::none();
}

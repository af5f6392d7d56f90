// The program's entry point on Windows.
#include <windows.h>
// shellapi.h needs the types of windows.h.
#include <shellapi.h>

#include <string>
#include <type_traits>
#include <vector>

#include "ProcessEventDLL/host_key.h"
#include "app/desktop_shell_win.h"
#include "app/logon_task.h"
#include "app/notifier_win.h"
#include "app/run_key.h"
#include "app/startup.h"
#include "app/startup_win.h"
#include "app/tray_win.h"
#include "context/app_context.h"
#include "control/command_runner_win.h"
#include "control/installed_programs_win.h"
#include "control/wmi_win.h"
#include "data/file_system.h"
#include "embedded/embed_all.h"
#include "win/win_text_win.h"

namespace {

// The context that the key's export reads; set before the event library
// is loaded, and the key in it never changes afterwards.
const AppContext* g_context = nullptr;

std::vector<std::string> commandLineArguments() {
  std::vector<std::string> args;
  int count = 0;
  wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (!argv) return args;
  for (int i = 0; i < count; ++i) args.push_back(narrow(argv[i]));
  ::LocalFree(argv);
  return args;
}

}  // namespace

// The event library, loaded into this process, takes the console's key
// from here (see ProcessEventDLL/host_key.h).
extern "C" __declspec(dllexport) const char* ZobrinConsoleKey() {
  static_assert(std::is_same_v<decltype(&ZobrinConsoleKey), HostKeyFn>);
  return g_context ? g_context->consoleKey.c_str() : "";
}

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  // First of all: every library loaded from here on by name, by this
  // program or by a system library on its behalf, comes from the system
  // folder alone, never from the program's folder, which a program of the
  // user may be able to write, nor from the working folder or the search
  // path. The executable imports only Windows' known libraries, which the
  // loader takes from the system before this line runs.
  ::SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
  // Wine loads its display driver on the first use of the screen, holding a
  // lock that a library being loaded on another thread (the WMI provider
  // pulls in the graphics libraries) may wait for while it holds the
  // loader's lock. Loading it here, before any task exists, keeps the two
  // apart; on Windows the call only reads the screen's device context.
  if (HDC screen = ::GetDC(nullptr)) ::ReleaseDC(nullptr, screen);
  // These live as long as the process and are never destroyed: the exit
  // routine ends the process while other tasks may still hold their locks.
  auto& files = *new DiskFileSystem;
  auto& runner = *new WinCommandRunner;
  auto& tray = *new TrayIcon;
  auto& notifier = *new WinNotifier(tray);
  auto& wmi = *new WinWmiClient;
  auto& installed = *new WinInstalledPrograms;
  auto& ctx = *new AppContext(files, runner, notifier, wmi, installed);
  ctx.desktopShell = new WinDesktopShell;
  g_context = &ctx;
  auto& platform = *new StartupPlatform{*new WinProcessEnvironment, *new WinRunKeyRegistration,
                                        *new WinTaskScheduler, *new WinWatchPlatform, *new WinDesktopUi(tray),
                                        *new WinProcessRights};
  const EmbeddedDefaults defaults{embedded::eventLibrary(), embedded::defaultConfig(), embedded::defaultCatalogue(),
                                  embedded::icon(), embedded::guide()};
  return runStartup(ctx, platform, defaults, commandLineArguments());
}

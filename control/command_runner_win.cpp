#include "control/command_runner_win.h"

#include <windows.h>

#include <cwchar>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "control/shell_processes_win.h"
#include "control/tool_launch_win.h"
#include "win/system_error_win.h"
#include "win/unique_handle_win.h"
#include "win/win_text_win.h"
#include "win/wine_win.h"

namespace {

std::string systemFolder() {
  const std::optional<std::wstring> folder =
      readWideText([](wchar_t* b, DWORD n) { return ::GetSystemDirectoryW(b, n); });
  return folder ? narrow(*folder) : std::string("C:\\Windows\\System32");
}

// Measured: Wine 8's taskkill refuses /FI ("Unknown or invalid command line
// option"), and Wine runs every program in one session, so there the filter
// is left out. Windows' taskkill always gets it.
std::optional<std::uint32_t> taskkillSession() {
  if (runsUnderWine()) return std::nullopt;
  DWORD session = 0;
  if (!::ProcessIdToSessionId(::GetCurrentProcessId(), &session)) return std::nullopt;
  return session;
}

// A start that failed; one whose file (or a folder of its path) is not
// there is marked so, for the activity to say so in the user's words.
Error startFailure(const std::string& program, DWORD code) {
  Error e = win32Error("start " + program, code);
  if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return Error::missingFile(e.text());
  return e;
}

bool sameNameIgnoringCase(std::wstring_view a, std::wstring_view b) {
  return ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
         CSTR_EQUAL;
}

// This process's environment with NoDefaultCurrentDirectoryInExePath set,
// as a block for CREATE_UNICODE_ENVIRONMENT: with it, cmd.exe and the
// programs that search like it no longer look in the working folder first
// (a second guard beside the full paths). The block keeps the order by name
// that Windows keeps.
std::vector<wchar_t> toolEnvironment() {
  static constexpr std::wstring_view kName = L"NoDefaultCurrentDirectoryInExePath";
  const std::wstring ours = std::wstring(kName) + L"=1";
  std::vector<std::wstring> entries;
  if (wchar_t* block = ::GetEnvironmentStringsW()) {
    for (const wchar_t* p = block; *p; p += std::wcslen(p) + 1) entries.emplace_back(p);
    ::FreeEnvironmentStringsW(block);
  }
  std::vector<wchar_t> out;
  bool placed = false;
  const auto add = [&out](const std::wstring& entry) {
    out.insert(out.end(), entry.c_str(), entry.c_str() + entry.size() + 1);
  };
  for (const std::wstring& entry : entries) {
    // "=C:=C:\\..." and the like, the drives' folders, stand first.
    const std::size_t eq = entry.find(L'=', 1);
    const std::wstring_view name = std::wstring_view(entry).substr(0, eq);
    if (sameNameIgnoringCase(name, kName)) continue;
    if (!placed && entry[0] != L'=' &&
        ::CompareStringOrdinal(name.data(), static_cast<int>(name.size()), kName.data(), static_cast<int>(kName.size()),
                               TRUE) == CSTR_GREATER_THAN) {
      add(ours);
      placed = true;
    }
    add(entry);
  }
  if (!placed) add(ours);
  out.push_back(L'\0');
  return out;
}

std::string environmentText(const wchar_t* name) {
  const std::optional<std::wstring> value =
      readWideText([name](wchar_t* b, DWORD n) { return ::GetEnvironmentVariableW(name, b, n); });
  return value ? narrow(*value) : std::string();
}

bool isFile(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesW(widen(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The child's standard handles are made inheritable only while this lock is
// held, and the child is told to inherit just them, so no other launch's
// pipe can leak into it and keep that pipe open past its program's end.
std::mutex launchLock;

struct Launched {
  unique_kernel_handle process;
  Error error;
};

// The null device, for a child to inherit.
unique_file_handle openInheritableNul() {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return unique_file_handle(::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                          &inherit, OPEN_EXISTING, 0, nullptr));
}

// A copy of `handle` that a child may inherit; empty, with the system's
// error, when it cannot be made.
unique_kernel_handle inheritableCopy(HANDLE handle) {
  HANDLE copy = nullptr;
  if (!::DuplicateHandle(::GetCurrentProcess(), handle, ::GetCurrentProcess(), &copy, 0, TRUE, DUPLICATE_SAME_ACCESS)) {
    return {};
  }
  return unique_kernel_handle(copy);
}

// The attribute list that names the only handles a child inherits. Where it
// cannot be made the child inherits every inheritable handle, which the
// launch lock keeps to its own. `handles` outlives the list.
class InheritOnly {
 public:
  explicit InheritOnly(std::vector<HANDLE>& handles) {
    SIZE_T size = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    buffer_.resize(size);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(buffer_.data());
    if (size == 0 || !::InitializeProcThreadAttributeList(list, 1, 0, &size)) return;
    if (!::UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles.data(),
                                     handles.size() * sizeof(HANDLE), nullptr, nullptr)) {
      ::DeleteProcThreadAttributeList(list);
      return;
    }
    list_ = list;
  }
  ~InheritOnly() {
    if (list_) ::DeleteProcThreadAttributeList(list_);
  }
  InheritOnly(const InheritOnly&) = delete;
  InheritOnly& operator=(const InheritOnly&) = delete;

  LPPROC_THREAD_ATTRIBUTE_LIST list() const { return list_; }

 private:
  std::vector<unsigned char> buffer_;
  LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

// Hidden, with the given standard handles, and inheriting only those that
// `inheritOnly` names when it holds a list.
STARTUPINFOEXW toolStartupInfo(const ToolChildHandles& handles, const InheritOnly& inheritOnly) {
  STARTUPINFOEXW si{};
  si.StartupInfo.cb = sizeof si;
  si.StartupInfo.dwFlags = STARTF_USESHOWWINDOW | STARTF_USESTDHANDLES;
  si.StartupInfo.wShowWindow = SW_HIDE;
  si.StartupInfo.hStdInput = handles.input;
  si.StartupInfo.hStdOutput = handles.output;
  si.StartupInfo.hStdError = handles.error;
  si.lpAttributeList = inheritOnly.list();
  return si;
}

// Creates the process, in the system folder and with this process's
// environment and the guard above.
Launched createTool(const std::wstring& application, std::wstring& commandLine, STARTUPINFOEXW& si,
                    const SystemTools& tools, const std::string& program) {
  DWORD flags = CREATE_NO_WINDOW;
  if (si.lpAttributeList) flags |= EXTENDED_STARTUPINFO_PRESENT;
  std::vector<wchar_t> environment = toolEnvironment();
  const std::wstring folder = widen(tools.folder);
  PROCESS_INFORMATION pi{};
  // With this program's own (administrator) rights: only the system's tools,
  // by their full paths, and the installed programs' uninstallers come here.
  const BOOL started =
      ::CreateProcessW(application.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                       flags | CREATE_UNICODE_ENVIRONMENT, environment.data(), folder.c_str(), &si.StartupInfo, &pi);
  const DWORD startError = ::GetLastError();
  if (!started) return {{}, startFailure(program, startError)};
  unique_kernel_handle thread(pi.hThread);
  return {unique_kernel_handle(pi.hProcess), Error::none()};
}

// Starts the program with this process's rights, input from the null device
// and output to `output` (the null device when empty), hidden, in the system
// folder and with this process's environment and the guard above.
Launched launch(const std::string& program, const CommandArguments& args, HANDLE output, const SystemTools& tools) {
  const std::optional<std::string> path =
      findProgram(program, environmentText(L"PATH"), environmentText(L"PATHEXT"), isFile);
  if (!path) return {{}, Error::missingFile("cannot find the program " + program)};
  const std::wstring application = widen(*path);
  std::wstring commandLine = widen(buildCommandLine(program, args));

  std::lock_guard<std::mutex> lock(launchLock);
  const unique_file_handle nul = openInheritableNul();
  if (!nul) return {{}, win32Error("open the null device")};
  unique_kernel_handle childOutput;
  if (output) {
    childOutput = inheritableCopy(output);
    if (!childOutput) return {{}, win32Error("share the output pipe")};
  }
  ToolChildHandles handles = toolChildHandles(nul.get(), childOutput.get());
  const InheritOnly inheritOnly(handles.inherited);
  STARTUPINFOEXW si = toolStartupInfo(handles, inheritOnly);
  return createTool(application, commandLine, si, tools, program);
}

CommandExit waitForExit(const unique_kernel_handle& process, const std::string& program) {
  if (::WaitForSingleObject(process.get(), INFINITE) != WAIT_OBJECT_0) return {win32Error("wait for " + program), {}};
  DWORD code = 0;
  if (!::GetExitCodeProcess(process.get(), &code)) return {win32Error("exit code of " + program), {}};
  if (code != 0) return {Error::of(program + ": exit status " + std::to_string(code)), code};
  return {Error::none(), code};
}

// The folder of a program's path, a drive's root with its backslash.
std::wstring folderOf(const std::wstring& path) {
  const std::size_t cut = path.find_last_of(L"\\/");
  if (cut == std::wstring::npos) return {};
  std::wstring folder = path.substr(0, cut);
  if (folder.size() == 2 && folder[1] == L':') folder += L'\\';
  return folder;
}

Error refused(const std::string& why) { return Error::of(kUserStartRefused + why); }

// Starts a plug-in as a child of the shell: it takes the shell's token, and
// so the user's rights, never this program's. It is handed no handle of
// ours (inherited handles would have to be the shell's), so it has no
// standard handles; hidden, in its own folder.
Error startUnder(const ShellCandidate& shell, const std::string& program, const CommandArguments& args) {
  const std::optional<std::string> path =
      findProgram(program, environmentText(L"PATH"), environmentText(L"PATHEXT"), isFile);
  if (!path) return Error::missingFile("cannot find the program " + program);
  HANDLE parent = static_cast<HANDLE>(shell.process.get());
  if (!parent) return refused("the desktop shell was not opened");
  const std::wstring application = widen(*path);
  std::wstring commandLine = widen(buildCommandLine(program, args));
  const std::wstring folder = folderOf(application);

  SIZE_T listSize = 0;
  ::InitializeProcThreadAttributeList(nullptr, 1, 0, &listSize);
  std::vector<unsigned char> listBuffer(listSize);
  auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(listBuffer.data());
  if (listSize == 0 || !::InitializeProcThreadAttributeList(list, 1, 0, &listSize)) {
    return refused(win32Error("make the attribute list").text());
  }
  if (!::UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_PARENT_PROCESS, &parent, sizeof parent, nullptr,
                                   nullptr)) {
    const DWORD e = ::GetLastError();
    ::DeleteProcThreadAttributeList(list);
    return refused(win32Error("name the desktop shell as the parent", e).text());
  }
  STARTUPINFOEXW si{};
  si.StartupInfo.cb = sizeof si;
  si.StartupInfo.dwFlags = STARTF_USESHOWWINDOW;
  si.StartupInfo.wShowWindow = SW_HIDE;
  si.lpAttributeList = list;
  PROCESS_INFORMATION pi{};
  // With the user's rights: the parent attribute above makes the shell the
  // parent, and the plug-in takes the shell's token, never this program's.
  const BOOL started = ::CreateProcessW(application.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                                        CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT, nullptr,
                                        folder.empty() ? nullptr : folder.c_str(), &si.StartupInfo, &pi);
  const DWORD startError = ::GetLastError();
  ::DeleteProcThreadAttributeList(list);
  if (!started) return startFailure(program, startError);
  ::CloseHandle(pi.hThread);
  ::CloseHandle(pi.hProcess);
  return Error::none();
}

}  // namespace

ToolChildHandles toolChildHandles(HANDLE nul, HANDLE output) {
  if (!output || output == nul) return {nul, nul, nul, {nul}};
  return {nul, output, output, {nul, output}};
}

WinCommandRunner::WinCommandRunner(ShellProcesses& shells, ShellParentFinder::Patience patience)
    : finder_(shells, std::move(patience)), tools_{systemFolder(), taskkillSession()} {}

WinCommandRunner::WinCommandRunner(std::unique_ptr<ShellProcesses> shells)
    : ownShells_(std::move(shells)), finder_(*ownShells_), tools_{systemFolder(), taskkillSession()} {}

WinCommandRunner::WinCommandRunner() : WinCommandRunner(std::make_unique<WinShellProcesses>()) {}

CommandExit WinCommandRunner::execCommandRun(const std::string& program, const CommandArguments& args) {
  Launched child = launch(program, args, nullptr, tools_);
  if (child.error) return {child.error, {}};
  return waitForExit(child.process, program);
}

bool WinCommandRunner::isProgramFile(const std::string& path) { return isFile(path); }

Error WinCommandRunner::execCommandStart(const std::string& program, const CommandArguments& args) {
  // The process runs on by itself; its handles go at once.
  return launch(program, args, nullptr, tools_).error;
}

Error WinCommandRunner::execCommandStartAsUser(const std::string& program, const CommandArguments& args) {
  const ParentChoice choice = finder_.find();
  if (!choice.parent) return refused(choice.reason);
  return startUnder(*choice.parent, program, args);
}

CommandOutput WinCommandRunner::execCommandOutput(const std::string& program, const CommandArguments& args) {
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  if (!::CreatePipe(&readEnd, &writeEnd, nullptr, 0)) return {"", win32Error("make the output pipe")};
  unique_kernel_handle reader(readEnd);
  unique_kernel_handle writer(writeEnd);

  Launched child = launch(program, args, writer.get(), tools_);
  // Only the child holds the write end now, so the reads below end with it.
  writer.reset();
  if (child.error) return {"", child.error};

  CommandOutput result;
  char buffer[4096];
  DWORD got = 0;
  // Until the last writer is gone; a zero-byte write reads as zero bytes
  // and is not the end.
  while (::ReadFile(reader.get(), buffer, sizeof buffer, &got, nullptr)) result.output.append(buffer, got);
  CommandExit end = waitForExit(child.process, program);
  result.error = std::move(end.error);
  result.exitCode = end.exitCode;
  return result;
}

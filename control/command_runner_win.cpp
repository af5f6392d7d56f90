#include "control/command_runner_win.h"

#include <windows.h>

#include <mutex>
#include <optional>
#include <vector>

#include "win/system_error_win.h"
#include "win/unique_handle_win.h"
#include "win/win_text_win.h"

namespace {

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

// Starts the program with input from the null device and output to `output`
// (the null device when empty), hidden, in this process's folder and
// environment.
Launched launch(const std::string& program, const CommandArguments& args, HANDLE output) {
  const std::optional<std::string> path =
      findProgram(program, environmentText(L"PATH"), environmentText(L"PATHEXT"), isFile);
  if (!path) return {{}, Error::of("cannot find the program " + program)};
  const std::wstring application = widen(*path);
  std::wstring commandLine = widen(buildCommandLine(program, args));

  std::lock_guard<std::mutex> lock(launchLock);
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  unique_file_handle nul(::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       &inherit, OPEN_EXISTING, 0, nullptr));
  if (!nul) return {{}, win32Error("open the null device")};
  unique_kernel_handle childOutput;
  if (output) {
    HANDLE copy = nullptr;
    if (!::DuplicateHandle(::GetCurrentProcess(), output, ::GetCurrentProcess(), &copy, 0, TRUE,
                           DUPLICATE_SAME_ACCESS)) {
      return {{}, win32Error("share the output pipe")};
    }
    childOutput.reset(copy);
  }
  HANDLE out = childOutput ? childOutput.get() : nul.get();

  STARTUPINFOEXW si{};
  si.StartupInfo.cb = sizeof si;
  si.StartupInfo.dwFlags = STARTF_USESHOWWINDOW | STARTF_USESTDHANDLES;
  si.StartupInfo.wShowWindow = SW_HIDE;
  si.StartupInfo.hStdInput = nul.get();
  si.StartupInfo.hStdOutput = out;
  si.StartupInfo.hStdError = out;

  HANDLE inherited[] = {nul.get(), out};
  const DWORD inheritedCount = out == nul.get() ? 1 : 2;
  SIZE_T listSize = 0;
  ::InitializeProcThreadAttributeList(nullptr, 1, 0, &listSize);
  std::vector<unsigned char> listBuffer(listSize);
  auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(listBuffer.data());
  DWORD flags = CREATE_NO_WINDOW;
  bool haveList = listSize > 0 && ::InitializeProcThreadAttributeList(list, 1, 0, &listSize);
  if (haveList) {
    if (::UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                    inheritedCount * sizeof(HANDLE), nullptr, nullptr)) {
      si.lpAttributeList = list;
      flags |= EXTENDED_STARTUPINFO_PRESENT;
    } else {
      ::DeleteProcThreadAttributeList(list);
      haveList = false;
    }
  }

  PROCESS_INFORMATION pi{};
  const BOOL started = ::CreateProcessW(application.c_str(), commandLine.data(), nullptr, nullptr, TRUE, flags, nullptr,
                                        nullptr, &si.StartupInfo, &pi);
  const DWORD startError = ::GetLastError();
  if (haveList) ::DeleteProcThreadAttributeList(list);
  if (!started) return {{}, win32Error("start " + program, startError)};
  unique_kernel_handle thread(pi.hThread);
  return {unique_kernel_handle(pi.hProcess), Error::none()};
}

CommandExit waitForExit(const unique_kernel_handle& process, const std::string& program) {
  if (::WaitForSingleObject(process.get(), INFINITE) != WAIT_OBJECT_0) return {win32Error("wait for " + program), {}};
  DWORD code = 0;
  if (!::GetExitCodeProcess(process.get(), &code)) return {win32Error("exit code of " + program), {}};
  if (code != 0) return {Error::of(program + ": exit status " + std::to_string(code)), code};
  return {Error::none(), code};
}

}  // namespace

CommandExit WinCommandRunner::execCommandRun(const std::string& program, const CommandArguments& args) {
  Launched child = launch(program, args, nullptr);
  if (child.error) return {child.error, {}};
  return waitForExit(child.process, program);
}

Error WinCommandRunner::execCommandStart(const std::string& program, const CommandArguments& args) {
  // The process runs on by itself; its handles go at once.
  return launch(program, args, nullptr).error;
}

CommandOutput WinCommandRunner::execCommandOutput(const std::string& program, const CommandArguments& args) {
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  if (!::CreatePipe(&readEnd, &writeEnd, nullptr, 0)) return {"", win32Error("make the output pipe")};
  unique_kernel_handle reader(readEnd);
  unique_kernel_handle writer(writeEnd);

  Launched child = launch(program, args, writer.get());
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

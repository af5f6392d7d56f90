#include "ProcessEventDLL/child_process.h"

namespace {

bool isBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

// Whether the text occurs where an argument starts, and, when `whole`, where
// it ends too.
bool hasArgument(std::wstring_view commandLine, std::wstring_view argument, bool whole) {
  for (std::size_t at = commandLine.find(argument); at != std::wstring_view::npos;
       at = commandLine.find(argument, at + 1)) {
    if (at != 0 && !isBlank(commandLine[at - 1])) continue;
    const std::size_t end = at + argument.size();
    if (!whole || end == commandLine.size() || isBlank(commandLine[end])) return true;
  }
  return false;
}

}  // namespace

bool isBrowserChildProcess(std::wstring_view commandLine) {
  return hasArgument(commandLine, L"--type=", false) || hasArgument(commandLine, L"-contentproc", true);
}

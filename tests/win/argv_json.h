#pragma once

// The arguments this program received, as Windows programs split them, as
// one JSON list of texts, with the first (the program) left out.

#include <windows.h>
// shellapi.h needs the types of windows.h.
#include <shellapi.h>

#include <optional>
#include <string>
#include <vector>

#include "data/json_writer.h"
#include "win/win_text_win.h"

inline std::optional<std::vector<std::string>> receivedArguments() {
  int count = 0;
  wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (!argv) return std::nullopt;
  std::vector<std::string> args;
  for (int i = 1; i < count; ++i) args.push_back(narrow(argv[i]));
  ::LocalFree(argv);
  return args;
}

inline std::string argumentsAsJson(const std::vector<std::string>& args) {
  std::string out = "[";
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i) out += ',';
    json::writeString(out, args[i]);
  }
  return out + "]\n";
}

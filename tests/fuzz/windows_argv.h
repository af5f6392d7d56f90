#pragma once

// A reference reader of Windows command lines by the Microsoft C runtime's
// rules (those of CommandLineToArgvW for every item after the program name),
// for checking what the program writes. Blanks and tabs outside quotes part
// items; 2n backslashes before a quote are n backslashes and the quote
// switches quoting; 2n+1 are n and a literal quote; other backslashes are
// literal. The runtimes disagree on two quotes in a row inside quotes (a
// literal quote, but whether quoting goes on differs), so such a pair is
// only flagged: a line written for every runtime has none.

#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

struct ReadLine {
  std::vector<std::string> items;
  bool runtimeDependent = false;
};

inline ReadLine readWindowsArguments(std::string_view line) {
  ReadLine out;
  std::size_t i = 0;
  const auto blank = [&](std::size_t at) { return line[at] == ' ' || line[at] == '\t'; };
  for (;;) {
    while (i < line.size() && blank(i)) ++i;
    if (i == line.size()) return out;
    std::string item;
    bool quoted = false;
    while (i < line.size() && (quoted || !blank(i))) {
      if (line[i] == '\\') {
        std::size_t run = 0;
        while (i < line.size() && line[i] == '\\') ++run, ++i;
        if (i < line.size() && line[i] == '"') {
          item.append(run / 2, '\\');
          if (run % 2 == 1) item += '"', ++i;
        } else {
          item.append(run, '\\');
        }
      } else if (line[i] == '"') {
        if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
          out.runtimeDependent = true;
          item += '"';
          i += 2;
        } else {
          quoted = !quoted;
          ++i;
        }
      } else {
        item += line[i++];
      }
    }
    out.items.push_back(std::move(item));
  }
}

// The program name, read by its own rule: up to the next quote when it
// begins with one, else up to the first blank; backslashes are plain.
inline std::string readProgramName(std::string_view line) {
  if (!line.empty() && line[0] == '"') {
    const std::size_t end = line.find('"', 1);
    return std::string(line.substr(1, end == std::string_view::npos ? std::string_view::npos : end - 1));
  }
  return std::string(line.substr(0, line.find_first_of(" \t")));
}

}  // namespace fuzz

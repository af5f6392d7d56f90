// Writing command lines: every item that quoteArgument writes, alone or in a
// command line, is read back unchanged by the standard rules; a literal
// handed through cmd.exe reaches the tool as exactly one argument, with no
// character of it left for cmd.exe to act on.
//
// Input: items cut at zero bytes (which no command line can carry).
#include <algorithm>

#include "control/command_line.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_targets.h"
#include "tests/fuzz/windows_argv.h"

namespace {

void checkQuoted(const std::string& item) {
  const fuzz::ReadLine read = fuzz::readWindowsArguments("p " + quoteArgument(item));
  FUZZ_CHECK(!read.runtimeDependent);
  FUZZ_CHECK(read.items == (std::vector<std::string>{"p", item}));
}

void checkCommandLine(const std::vector<std::string>& items) {
  const std::string& program = items[0];
  CommandArguments args(items.begin() + 1, items.end());
  args.push_back(CommandArgument::verbatim("\"as written\""));
  const std::string line = buildCommandLine(program, args);
  FUZZ_CHECK(line.ends_with(" \"as written\""));
  const fuzz::ReadLine read = fuzz::readWindowsArguments(line);
  FUZZ_CHECK(!read.runtimeDependent);
  std::vector<std::string> expected = items;
  expected.push_back("as written");
  FUZZ_CHECK(read.items == expected);
  // A program path has no quote; its own rule reads it back unless a
  // closing backslash had to be doubled.
  if (program.find('"') == std::string::npos && !program.ends_with('\\')) {
    FUZZ_CHECK(fuzz::readProgramName(line) == program);
  }
}

// What cmd.exe does to the text after /C before the tool reads it. Every
// percent sign must be followed by a quote, so that no variable is expanded;
// outside quotes (every quote switches them, backslash or not) a caret makes
// the next character plain and is dropped, and an unescaped special
// character would be acted on.
struct CmdView {
  std::string text;
  bool safe = true;
};

CmdView throughCmd(std::string_view line) {
  CmdView out;
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '%' && (i + 1 == line.size() || line[i + 1] != '"')) out.safe = false;
    if (c == '"') {
      quoted = !quoted;
    } else if (!quoted && c == '^') {
      if (++i == line.size()) return out.safe = false, out;
      out.text += line[i];
      continue;
    } else if (!quoted && std::string_view("&|<>()").find(c) != std::string_view::npos) {
      out.safe = false;
    }
    out.text += c;
  }
  // An odd count of quotes leaves the tail inside quotes, where nothing is
  // special to cmd.exe either.
  return out;
}

void checkThroughCmd(const std::string& literal) {
  const std::optional<CommandArguments> args = interpreterCommand({"tool", "/x"}, literal, {"end"});
  FUZZ_CHECK(!interpreterCommand({"tool", "/x"}, literal + '\0'));
  if (literal.find_first_of("\r\n") != std::string::npos) {
    FUZZ_CHECK(!args);
    return;
  }
  FUZZ_CHECK(args);
  const std::string line = buildCommandLine("cmd.exe", *args);
  const std::string lead = "cmd.exe /D /V:OFF /C ";
  FUZZ_CHECK(line.starts_with(lead));
  const CmdView seen = throughCmd(std::string_view(line).substr(lead.size()));
  FUZZ_CHECK(seen.safe);
  const fuzz::ReadLine read = fuzz::readWindowsArguments(seen.text);
  FUZZ_CHECK(!read.runtimeDependent);
  FUZZ_CHECK(read.items == (std::vector<std::string>{"tool", "/x", literal, "end"}));
}

}  // namespace

int fuzzQuote(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> items;
  for (std::string_view piece : fuzz::split(fuzz::text(data, size), '\0', 8)) {
    if (items.size() == 7) piece = piece.substr(0, piece.find('\0'));
    items.emplace_back(piece);
  }
  for (const std::string& item : items) {
    checkQuoted(item);
    checkThroughCmd(item);
  }
  checkCommandLine(items);
  return 0;
}

#ifdef ZOBRIN_LIBFUZZER
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return fuzz::runUnderFuzzer(fuzzQuote, data, size);
}
#endif

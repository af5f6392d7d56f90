// Reading a stored command line as Windows starts it: the program is a
// leading part of the line that ends in .exe, the arguments are the rest of
// the line as it stands, and the line that the launcher builds from the two
// gives the program exactly the arguments that the stored line gives it.
//
// Input: one line. A part counts as a file when its length is not a
// multiple of three, so that the shortest-file rule is exercised.
#include <algorithm>

#include "base/ascii.h"
#include "control/command_line.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_targets.h"
#include "tests/fuzz/windows_argv.h"

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

bool endsInExe(std::string_view part) {
  return part.size() >= 4 && equalsIgnoringAsciiCase(part.substr(part.size() - 4), ".exe");
}

bool isFile(const std::string& part) { return part.size() % 3 != 0; }

std::vector<std::string> tailItems(const fuzz::ReadLine& read) {
  if (read.items.empty()) return {};
  return {read.items.begin() + 1, read.items.end()};
}

void checkRead(std::string_view line, const StoredCommand& read, bool withFiles) {
  using Problem = StoredCommand::Problem;
  std::string_view rest = line;
  while (!rest.empty() && isBlank(rest.front())) rest.remove_prefix(1);
  FUZZ_CHECK((read.problem == Problem::empty) == rest.empty());
  if (read.problem != Problem::none) return;

  FUZZ_CHECK(endsInExe(read.program));
  if (withFiles) FUZZ_CHECK(isFile(read.program));
  FUZZ_CHECK(read.arguments.empty() || !isBlank(read.arguments.front()));
  FUZZ_CHECK(line.ends_with(read.arguments));
  const bool quoted = rest.front() == '"';
  if (quoted) {
    FUZZ_CHECK(rest.substr(1).starts_with(read.program) && rest.size() > read.program.size() + 1 &&
               rest[read.program.size() + 1] == '"');
    FUZZ_CHECK(read.program.find('"') == std::string::npos);
  } else {
    FUZZ_CHECK(rest.starts_with(read.program));
    FUZZ_CHECK(rest.size() == read.program.size() || isBlank(rest[read.program.size()]));
    // No shorter part that ends in .exe before a blank would have done.
    for (std::size_t end = 4; end < read.program.size(); ++end) {
      if (!isBlank(rest[end])) continue;
      const std::string part(rest.substr(0, end));
      FUZZ_CHECK(!endsInExe(part) || (withFiles && !isFile(part)));
    }
  }

  // A file name holds no quote: only such a program is ever started.
  if (read.program.find('"') != std::string::npos) return;
  CommandArguments tail;
  if (!read.arguments.empty()) tail.push_back(CommandArgument::verbatim(read.arguments));
  const std::string built = buildCommandLine(read.program, tail);
  FUZZ_CHECK(fuzz::readProgramName(built) == read.program);
  const fuzz::ReadLine started = fuzz::readWindowsArguments(built);
  FUZZ_CHECK(!started.items.empty() && started.items.front() == read.program);
  FUZZ_CHECK(tailItems(started) == fuzz::readWindowsArguments(read.arguments).items);
  // An unquoted program without blanks: the stored line itself reads the
  // same, program and all.
  if (!quoted && std::none_of(read.program.begin(), read.program.end(), isBlank)) {
    FUZZ_CHECK(fuzz::readWindowsArguments(line).items == started.items);
  }
}

}  // namespace

int fuzzReadCmd(const std::uint8_t* data, std::size_t size) {
  const std::string_view line = fuzz::text(data, size);

  const StoredCommand anywhere = readCommandLine(line);
  FUZZ_CHECK(anywhere.problem != StoredCommand::Problem::notFound);
  checkRead(line, anywhere, false);

  const StoredCommand here = readCommandLine(line, isFile);
  checkRead(line, here, true);
  // The files decide only which part is the program, never whether one is
  // read at all; without one, the first part ending in .exe is named.
  if (anywhere.problem == StoredCommand::Problem::none) {
    FUZZ_CHECK(here.problem == StoredCommand::Problem::none || here.problem == StoredCommand::Problem::notFound);
  } else {
    FUZZ_CHECK(here == anywhere);
  }
  if (here.problem == StoredCommand::Problem::notFound) FUZZ_CHECK(here.program == anywhere.program);
  return 0;
}

#ifdef ZOBRIN_LIBFUZZER
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return fuzz::runUnderFuzzer(fuzzReadCmd, data, size);
}
#endif

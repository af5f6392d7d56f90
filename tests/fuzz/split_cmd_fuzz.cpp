// Cutting a stored command line: the argument is a blank-led tail of the
// line within its last path element, the program keeps the line's folder,
// and quotes are characters like any other.
#include <algorithm>

#include "control/command_line.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_targets.h"

namespace {

bool isSeparator(char c) { return c == '\\' || c == '/'; }

// Quotes and a character that means nothing to the cut, swapped.
std::string swapQuotes(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = c == '"' ? '\x01' : c == '\x01' ? '"' : c;
  return out;
}

}  // namespace

int fuzzSplitCmd(const std::uint8_t* data, std::size_t size) {
  const std::string_view line = fuzz::text(data, size);

  const SplitCommand cut = splitCmdArgument(line);
  if (cut.program.empty()) FUZZ_CHECK(cut.argument.empty());
  FUZZ_CHECK(cut.program.size() + cut.argument.size() <= line.size());
  if (!cut.argument.empty()) {
    FUZZ_CHECK(line.size() > cut.argument.size() && line.ends_with(cut.argument) &&
               line[line.size() - cut.argument.size() - 1] == ' ');
    FUZZ_CHECK(std::none_of(cut.argument.begin(), cut.argument.end(), isSeparator));
  }
  if (!cut.program.empty()) {
    std::size_t folder = line.size();
    while (folder > 0 && !isSeparator(line[folder - 1])) --folder;
    if (folder == 0) folder = 2;  // only a drive prefix gives a program without a separator
    FUZZ_CHECK(cut.program.starts_with(line.substr(0, folder)));
  }

  const SplitCommand swapped = splitCmdArgument(swapQuotes(line));
  FUZZ_CHECK(swapped.program == swapQuotes(cut.program));
  FUZZ_CHECK(swapped.argument == swapQuotes(cut.argument));
  return 0;
}

#ifdef ZOBRIN_LIBFUZZER
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return fuzz::runUnderFuzzer(fuzzSplitCmd, data, size);
}
#endif

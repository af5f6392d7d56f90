// Reading the default catalogue's stored command lines and writing its
// service names for cmd.exe; figures in items per second.
#include <benchmark/benchmark.h>

#include "control/command_line.h"
#include "data/catalogue.h"
#include "embedded/embed_all.h"

namespace {

// A function-local static decodes the default catalogue on first use, and both benchmarks share
// it.
const targetData& catalogue() {
  static const targetData data = decodeCatalogue(embedded::defaultCatalogue()).catalogue;
  return data;
}

void readStoredCommandLines(benchmark::State& state) {
  std::vector<std::string> lines;
  for (const oneTarget& t : *catalogue().Targets) {
    // Entries without processes add nothing, since value_or gives an empty list.
    for (const Win32_Process& p : t.Process.value_or(std::vector<Win32_Process>{})) lines.push_back(p.CommandLine);
  }
  // The lines are gathered before the timed loop, so only readCommandLine is measured.
  for (auto _ : state) {
    for (const std::string& line : lines) benchmark::DoNotOptimize(readCommandLine(line));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * lines.size()));
}

void serviceNamesForCmd(benchmark::State& state) {
  std::vector<std::string> names;
  for (const oneTarget& t : *catalogue().Targets) {
    for (const Win32_Service& s : t.Service.value_or(std::vector<Win32_Service>{})) names.push_back(s.Name);
  }
  for (auto _ : state) {
    for (const std::string& name : names) {
      // Each service name goes in as the argument of "net stop" and is then joined into a cmd.exe
      // command line; both steps fall inside the timing.
      std::optional<CommandArguments> args = interpreterCommand({"net", "stop"}, name);
      benchmark::DoNotOptimize(buildCommandLine("cmd.exe", *args));
    }
  }
  // One item is one service name handled per iteration.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * names.size()));
}

}  // namespace

BENCHMARK(readStoredCommandLines)->Unit(benchmark::kMicrosecond);
BENCHMARK(serviceNamesForCmd)->Unit(benchmark::kMicrosecond);

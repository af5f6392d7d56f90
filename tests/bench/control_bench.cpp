// Planning a stop and a start for the default catalogue against an
// inventory of 300 processes and 250 services, and for a catalogue and an
// inventory a hundred times larger; the whole stop call as well, with the
// inventory answered from memory and the commands recorded, not run.
#include <benchmark/benchmark.h>

#include "context/app_context.h"
#include "control/plug_in_control.h"
#include "data/catalogue.h"
#include "embedded/embed_all.h"
#include "tests/native/fake_inventory.h"
#include "tests/native/fakes.h"
#include "tests/native/memory_fs.h"

namespace {

struct Scene {
  std::vector<oneTarget> entries;
  std::vector<Win32_Process> processes;
  std::vector<Win32_Service> services;
};

// Each copy of the catalogue names its own programs and services, and the
// inventory grows with it: about a third of it is catalogued.
Scene scene(int times) {
  const targetData base = decodeCatalogue(embedded::defaultCatalogue()).catalogue;
  Scene s;
  for (int copy = 0; copy < times; ++copy) {
    const std::string prefix = copy == 0 ? "" : "c" + std::to_string(copy) + "-";
    std::size_t item = 0;
    const std::size_t processesBefore = s.processes.size();
    const std::size_t servicesBefore = s.services.size();
    for (oneTarget t : *base.Targets) {
      t.SiteName += " " + std::to_string(copy);
      if (t.Process) {
        for (Win32_Process& p : *t.Process) {
          p.Name = prefix + p.Name;
          if (item++ % 2 == 0 && s.processes.size() - processesBefore < 100) s.processes.push_back(p);
        }
      }
      for (auto* list : {&t.Service, &t.NsService}) {
        if (!*list) continue;
        for (Win32_Service& v : **list) {
          v.Name = prefix + v.Name;
          if (item++ % 2 == 0 && s.services.size() - servicesBefore < 80) {
            Win32_Service installed = v;
            installed.AcceptStop = list == &t.Service;
            s.services.push_back(installed);
          }
        }
      }
      s.entries.push_back(std::move(t));
    }
    while (s.processes.size() - processesBefore < 300) {
      Win32_Process p;
      p.Name = prefix + "other" + std::to_string(s.processes.size()) + ".exe";
      s.processes.push_back(p);
    }
    while (s.services.size() - servicesBefore < 250) {
      Win32_Service v;
      v.Name = prefix + "Other" + std::to_string(s.services.size());
      v.AcceptStop = s.services.size() % 3 != 0;
      s.services.push_back(v);
    }
  }
  return s;
}

void count(benchmark::State& state, const Scene& s) {
  state.counters["entries"] = static_cast<double>(s.entries.size());
  state.counters["processes"] = static_cast<double>(s.processes.size());
  state.counters["services"] = static_cast<double>(s.services.size());
}

void planStopBench(benchmark::State& state) {
  const Scene s = scene(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(planStop(s.entries, s.processes, s.services));
  count(state, s);
}

void planStartBench(benchmark::State& state) {
  const Scene s = scene(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(planStart(s.entries, s.processes, s.services));
  count(state, s);
}

void processSvcStopBench(benchmark::State& state) {
  const Scene s = scene(static_cast<int>(state.range(0)));
  MemoryFileSystem fs;
  FakeWmi wmi;
  wmi.processes = s.processes;
  wmi.services = s.services;
  FakeInstalledPrograms installed;
  std::size_t commands = 0;
  for (auto _ : state) {
    state.PauseTiming();
    FakeRunner runner;
    FakeNotifier notifier;
    AppContext ctx{fs, runner, notifier, wmi, installed};
    state.ResumeTiming();
    processSvcStop(ctx, s.entries, {});
    commands = runner.calls().size();
  }
  count(state, s);
  state.counters["commands"] = static_cast<double>(commands);
}

// The least any matching does: hash every name of the inventory and the
// catalogue once. Its time per item shows how much of the growth comes from
// the memory the larger lists occupy rather than from the planning.
void hashEveryNameBench(benchmark::State& state) {
  const Scene s = scene(static_cast<int>(state.range(0)));
  const std::hash<std::string_view> hash;
  for (auto _ : state) {
    std::size_t sum = 0;
    for (const Win32_Process& p : s.processes) sum += hash(p.Name);
    for (const Win32_Service& v : s.services) sum += hash(v.Name);
    for (const oneTarget& t : s.entries) {
      for (const auto* list : {&t.Service, &t.NsService}) {
        if (*list)
          for (const Win32_Service& v : **list) sum += hash(v.Name);
      }
      if (t.Process)
        for (const Win32_Process& p : *t.Process) sum += hash(p.Name);
    }
    benchmark::DoNotOptimize(sum);
  }
  count(state, s);
}

BENCHMARK(hashEveryNameBench)->Arg(1)->Arg(10)->Arg(100)->Arg(300)->Unit(benchmark::kMicrosecond);
BENCHMARK(planStopBench)->Arg(1)->Arg(10)->Arg(100)->Arg(300)->Unit(benchmark::kMicrosecond);
BENCHMARK(planStartBench)->Arg(1)->Arg(10)->Arg(100)->Arg(300)->Unit(benchmark::kMicrosecond);
BENCHMARK(processSvcStopBench)->Arg(1)->Arg(100)->Unit(benchmark::kMicrosecond);

}  // namespace

// Decoding and encoding the default catalogue and one a hundred times its
// size; figures in MB/s of catalogue text.
#include <benchmark/benchmark.h>

#include "data/catalogue.h"
#include "embedded/embed_all.h"

namespace {

// Builds a catalogue of `times` copies of the default one, adding " i" to each site name so the
// copies differ: with times 2, an entry "A" becomes "A 0" and "A 1".
targetData scaled(int times) {
  targetData base = decodeCatalogue(embedded::defaultCatalogue()).catalogue;
  targetData out;
  // Engages the optional so that the push_back calls below have a list to append to.
  out.Targets.emplace();
  for (int i = 0; i < times; ++i) {
    for (oneTarget t : *base.Targets) {
      t.SiteName += " " + std::to_string(i);
      out.Targets->push_back(std::move(t));
    }
  }
  return out;
}

void decode(benchmark::State& state) {
  // Encoded once before the timed loop, so only decoding is measured.
  const std::string text = encodeCatalogue(scaled(static_cast<int>(state.range(0))));
  for (auto _ : state) {
    DecodedCatalogue d = decodeCatalogue(text);
    benchmark::DoNotOptimize(d);
  }
  // Iterations times text size lets the library report MB/s of catalogue text.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  state.counters["bytes"] = static_cast<double>(text.size());
}

void encode(benchmark::State& state) {
  const targetData catalogue = scaled(static_cast<int>(state.range(0)));
  std::size_t size = 0;
  for (auto _ : state) {
    std::string text = encodeCatalogue(catalogue);
    // The catalogue never changes, so every iteration gives the same size and the last one stands
    // for all.
    size = text.size();
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
  state.counters["bytes"] = static_cast<double>(size);
}

BENCHMARK(decode)->Arg(1)->Arg(100)->Unit(benchmark::kMicrosecond);
BENCHMARK(encode)->Arg(1)->Arg(100)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

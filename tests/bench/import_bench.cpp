// One import of a large shared catalogue text, as the console takes it:
// the reading before the catalogue lock, the comparing and adding under it,
// and the process's peak memory. One shape a run, so that the peak is its.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>

#include "console/sharing_api.h"
#include "data/catalogue.h"

namespace {

std::string list(const std::string& head, std::size_t n, const std::function<std::string(std::size_t)>& element,
                 const std::string& tail) {
  std::string text = head;
  for (std::size_t i = 0; i < n; ++i) text += (i ? "," : "") + element(i);
  return text + tail;
}

// About 1 MiB each, the most that the console takes in one request.
std::string textOf(const std::string& shape) {
  if (shape == "numbers") {  // half a million entries that are no objects
    return list(R"({"Targets":[)", 500000, [](std::size_t) { return "1"; }, "]}");
  }
  if (shape == "nested") {  // one entry whose half a million programs are no objects
    return list(R"({"Targets":[{"SiteName":"a","Process":[)", 500000, [](std::size_t) { return "1"; }, "]}]}");
  }
  if (shape == "unnamed") {  // a third of a million empty entries
    return list(R"({"Targets":[)", 330000, [](std::size_t) { return "{}"; }, "]}");
  }
  if (shape == "sites") {  // 12,000 named entries with a program each
    return list(R"({"Targets":[)", 12000,
                [](std::size_t i) {
                  return R"({"SiteName":"site )" + std::to_string(i) +
                         R"(","Process":[{"Name":"p.exe","CommandLine":"C:\\Program Files\\p.exe /t"}]})";
                },
                "]}");
  }
  if (shape == "empty-records") {  // one entry of a third of a million empty programs: clean, and kept
    return list(R"({"Targets":[{"SiteName":"a","Process":[)", 330000, [](std::size_t) { return "{}"; }, "]}]}");
  }
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  const std::string shape = argc > 1 ? argv[1] : "";
  const std::string text = textOf(shape);
  if (text.empty()) {
    std::fputs("usage: zobrin-import-bench numbers|nested|unnamed|sites|empty-records\n", stderr);
    return 2;
  }
  targetData catalogue = decodeCatalogue(R"({"Targets":[{"SiteName":"site 0"}]})").catalogue;
  std::mutex catalogueLock;
  using Clock = std::chrono::steady_clock;
  const Clock::time_point begun = Clock::now();
  ImportOffer offer = readImport(text, kImportRead);
  const Clock::time_point read = Clock::now();
  ImportCounts counts;
  {
    std::lock_guard<std::mutex> lock(catalogueLock);
    const ImportPlan plan = planImport(catalogue, offer);
    for (const std::size_t i : plan.added) catalogue.Targets->push_back(std::move(offer.entries[i]));
    counts = plan.counts;
  }
  const Clock::time_point done = Clock::now();
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
  std::printf(
      "import %-14s %8zu bytes  read %7.1f ms  lock held %6.2f ms  peak %5.1f MB  added %lld skipped %lld rejected "
      "%lld over %lld\n",
      shape.c_str(), text.size(), ms(read - begun), ms(done - read), usage.ru_maxrss / 1024.0,
      static_cast<long long>(counts.Added), static_cast<long long>(counts.Skipped),
      static_cast<long long>(counts.Rejected), static_cast<long long>(counts.OverLimit));
  return 0;
}

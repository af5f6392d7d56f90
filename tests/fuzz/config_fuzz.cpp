// The settings' two readings over any text: the lenient one falls back to
// the defaults on a syntax error, the strict one to all off on any failure,
// and both agree on a clean text; what they give is written as text that
// reads back the same.
#include "data/config.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_targets.h"
#include "tests/fuzz/json_properties.h"

int fuzzConfig(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::text(data, size);

  const StrictConfig strict = decodeConfigStrict(text);
  const zobrinConfig lenient = decodeConfigLenient(text);
  FUZZ_CHECK(strict.accepted == strict.report.clean());
  if (!strict.accepted) FUZZ_CHECK(strict.value == allOffConfig());
  if (!strict.report.syntaxOk) FUZZ_CHECK(lenient == zobrinConfig{});
  if (strict.accepted) {
    StrictConfig ontoDefaults = json::decodeStrict(text, zobrinConfig{});
    FUZZ_CHECK(ontoDefaults.accepted);
    // Both readings keep each favourite once and the first of them only.
    ontoDefaults.value.FavoriteSites = keptFavoriteSites(std::move(ontoDefaults.value.FavoriteSites));
    FUZZ_CHECK(ontoDefaults.value == lenient);
  }

  // Every field is written, so the strict reading takes the text back whole.
  const auto readsBack = [](const zobrinConfig& taken) {
    const std::string written = encodeConfig(taken);
    FUZZ_CHECK(fuzz::pageSafe(written));
    const StrictConfig again = decodeConfigStrict(written);
    FUZZ_CHECK(again.accepted);
    FUZZ_CHECK(again.value == taken);
  };
  readsBack(lenient);
  if (strict.accepted && !(strict.value == lenient)) readsBack(strict.value);
  return 0;
}

#ifdef ZOBRIN_LIBFUZZER
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return fuzz::runUnderFuzzer(fuzzConfig, data, size);
}
#endif

// The siteNames list that /selectStop and /selectStart take: any text either
// gives a list of names or is refused, and a list given, written again as a
// JSON array, reads back the same.
#include "data/json_writer.h"
#include "data/site_names.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_targets.h"
#include "tests/fuzz/json_properties.h"

int fuzzSiteNames(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::text(data, size);

  const std::optional<std::vector<std::string>> names = decodeSiteNames(text);
  if (!names) return 0;
  std::string written = "[";
  for (const std::string& name : *names) {
    if (written.size() > 1) written += ',';
    json::writeString(written, name);
  }
  written += ']';
  FUZZ_CHECK(fuzz::pageSafe(written));
  const std::optional<std::vector<std::string>> again = decodeSiteNames(written);
  FUZZ_CHECK(again);
  FUZZ_CHECK(*again == *names);
  return 0;
}

#ifdef ZOBRIN_LIBFUZZER
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return fuzz::runUnderFuzzer(fuzzSiteNames, data, size);
}
#endif

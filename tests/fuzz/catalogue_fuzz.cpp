// The catalogue file's and a posted entry's decoding over any text: a syntax
// error binds nothing, and whatever a decode takes is written as page-safe
// text that decodes cleanly back to the same records.
#include "data/catalogue.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_targets.h"
#include "tests/fuzz/json_properties.h"

int fuzzCatalogue(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::text(data, size);

  const DecodedCatalogue file = decodeCatalogue(text);
  if (!file.report.syntaxOk) {
    FUZZ_CHECK(!file.catalogue.Targets);
    FUZZ_CHECK(file.report.problems.empty());
    FUZZ_CHECK(file.report.errorOffset <= text.size());
    FUZZ_CHECK(!file.report.syntaxMessage.empty());
  } else {
    const std::string written = encodeCatalogue(file.catalogue);
    FUZZ_CHECK(fuzz::pageSafe(written));
    const DecodedCatalogue again = decodeCatalogue(written);
    FUZZ_CHECK(again.report.clean());
    FUZZ_CHECK(again.catalogue == file.catalogue);
  }

  const DecodedEntry entry = decodeEntryStrict(text);
  FUZZ_CHECK(entry.accepted == entry.report.clean());
  // Both read the same syntax, whatever the record.
  FUZZ_CHECK(entry.report.syntaxOk == file.report.syntaxOk);
  FUZZ_CHECK(entry.report.errorOffset == file.report.errorOffset);
  if (!entry.accepted) {
    FUZZ_CHECK(entry.value == oneTarget{});
  } else {
    const std::string written = encodeEntry(entry.value);
    FUZZ_CHECK(fuzz::pageSafe(written));
    const DecodedEntry again = decodeEntryStrict(written);
    FUZZ_CHECK(again.accepted);
    FUZZ_CHECK(again.value == entry.value);
  }
  return 0;
}

#ifdef ZOBRIN_LIBFUZZER
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return fuzz::runUnderFuzzer(fuzzCatalogue, data, size);
}
#endif

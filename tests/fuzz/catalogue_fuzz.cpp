// The catalogue file's and a posted entry's decoding over any text: a syntax
// error binds nothing, and whatever a decode takes is written as page-safe
// text that decodes cleanly back to the same records. A text read where it
// lies gives what it gives read in place, and the catalogue written as it
// is read is the whole reading's, or is said not to be. A reading that
// lists few problems counts them all, and an import's reading, an entry at
// a time, judges each entry as the whole reading's problems do.
#include <optional>
#include <set>

#include "data/catalogue.h"
#include "data/catalogue_import.h"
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

  const std::size_t limit = json::setInPlaceLimit(0);
  const DecodedCatalogue whereItLies = decodeCatalogue(text);
  json::setInPlaceLimit(limit);
  FUZZ_CHECK(whereItLies.catalogue == file.catalogue);
  FUZZ_CHECK(whereItLies.report.syntaxOk == file.report.syntaxOk);
  FUZZ_CHECK(whereItLies.report.errorOffset == file.report.errorOffset);
  FUZZ_CHECK(whereItLies.report.problems.size() == file.report.problems.size());

  std::string streamed;
  bool streamedWhole = false;
  {
    json::PieceOutput out([&](std::string_view piece) { streamed += piece; });
    streamedWhole = streamCatalogue(text, out);
  }
  if (streamedWhole) FUZZ_CHECK(streamed == encodeCatalogue(file.catalogue));
  // Without a syntax error, only what replaces a list already written
  // makes the streamed writing fail.
  if (file.report.syntaxOk && !streamedWhole) FUZZ_CHECK(streamed.rfind("{\"Targets\":[", 0) == 0);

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

  targetData bounded;
  json::RecordSlot<targetData> root(bounded);
  json::BindOptions fewListed;
  fewListed.keptProblems = 1;
  const json::DecodeReport few = json::bindText(text, root, fewListed);
  FUZZ_CHECK(few.problems.size() + few.omitted == file.report.problems.size());
  FUZZ_CHECK(few.clean() == file.report.clean());
  if (file.report.syntaxOk) FUZZ_CHECK(bounded == file.catalogue);

  const ImportOffer offer = readImport(text, SIZE_MAX);
  bool invalid = !file.report.syntaxOk || !file.catalogue.Targets;
  std::set<std::size_t> faulty;
  for (const json::Problem& p : file.report.problems) {
    if (p.path.size() < 2) invalid = true;
    if (p.path.size() >= 2 && p.path[1].index) faulty.insert(*p.path[1].index);
  }
  FUZZ_CHECK(offer.invalid == invalid);
  if (!invalid) {
    ImportOffer expected;
    std::set<std::string> seen;
    const std::vector<oneTarget>& targets = *file.catalogue.Targets;
    for (std::size_t i = 0; i < targets.size(); ++i) {
      if (faulty.count(i) || isBlankSiteName(targets[i].SiteName)) {
        ++expected.rejected;
      } else if (!seen.insert(targets[i].SiteName).second) {
        ++expected.repeated;
      } else {
        expected.entries.push_back(targets[i]);
      }
    }
    FUZZ_CHECK(offer.entries == expected.entries);
    FUZZ_CHECK(offer.laterNames.empty());
    FUZZ_CHECK(offer.rejected == expected.rejected);
    FUZZ_CHECK(offer.repeated == expected.repeated);
  }
  return 0;
}

#ifdef ZOBRIN_LIBFUZZER
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return fuzz::runUnderFuzzer(fuzzCatalogue, data, size);
}
#endif

#pragma once

// Catalogue entries that people share: the chosen entries as a catalogue
// file, and such a file's new entries taken into the catalogue.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/http_message.h"
#include "data/catalogue_import.h"
#include "data/records.h"

struct AppContext;

constexpr const char* kExportFileName = "zobrin-sites.json";

// The most entries that one import adds; those after them are counted, not
// added.
constexpr std::int64_t kImportLimit = 1000;
// The entries that one import reads whole: the limit, and as many again for
// entries that the catalogue has already. Of those after them only the
// names are kept, to be counted.
constexpr std::size_t kImportRead = 2 * kImportLimit;

struct ImportCounts {
  std::int64_t Added = 0;
  std::int64_t Skipped = 0;    // a name the catalogue or the text already had
  std::int64_t Rejected = 0;   // an entry that did not decode cleanly, or with a blank name
  bool Invalid = false;        // the text is no catalogue at all
  std::int64_t OverLimit = 0;  // new entries not added: past kImportLimit, or past the kImportRead read whole
  std::int64_t Refused = 0;    // an entry that may not be added (see entryRefusal)

  bool operator==(const ImportCounts&) const = default;
};

// What an import of the offer does to the catalogue: its counts, the
// entries of the offer it adds, by their place in offer.entries, and those
// it refuses, with why. Names are compared in normalisation form C. The
// caller holds the catalogue lock.
struct RefusedEntry {
  std::size_t index;
  std::string reason;
};
// An entry it adds whose name holds, or is held by, the name of another
// site (catalogued, or added earlier by the same import), ends' blanks
// aside: taken all the same, as a shared file may rely on it, and shown so
// that the user can rename one of them.
struct NameOverlap {
  std::size_t index;
  std::string other;
};
struct ImportPlan {
  ImportCounts counts;
  std::vector<std::size_t> added;
  std::vector<RefusedEntry> refused;
  std::vector<NameOverlap> overlaps;
};
ImportPlan planImport(const targetData& catalogue, const ImportOffer& offer);

// Appends to the catalogue, in order, each entry of the text that decodes
// cleanly and whose name is neither blank nor there already, up to
// kImportLimit of them. A text that is not a catalogue adds nothing.
ImportCounts importEntries(targetData& catalogue, std::string_view text);

HttpReply exportTargets(const HttpRequest& request, AppContext& ctx);
// Adds a shared file's new entries. With preview=1 it changes nothing and
// answers, beside the counts, the entries that it would add, for each of
// them the program file of each process item (empty when its command line
// is) and whether it lies outside the protected folders, and the entries
// it refuses with why, and the names it adds that overlap another site's
// (each with the first such other name).
HttpReply importTargets(const HttpRequest& request, AppContext& ctx);

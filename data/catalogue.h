#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "data/json_reader.h"
#include "data/json_writer.h"
#include "data/records.h"

class FileSystem;

constexpr const char* kCatalogueFileName = "zobrin.json";

struct DecodedCatalogue {
  targetData catalogue;  // what could be taken; Targets absent when nothing
  json::DecodeReport report;
};
DecodedCatalogue decodeCatalogue(std::string_view text);
std::string encodeCatalogue(const targetData& catalogue);
// The same text, handed on in pieces as it is written.
void writeCatalogue(const targetData& catalogue, json::PieceOutput& out);

// Writes the saved form of the text's catalogue as it reads it, an entry at
// a time, so that its entries are never all held at once. True when what
// was written is that form. False when the text turned out otherwise than
// the writing went: it holds a syntax error, or a later Targets replaces
// the list already written; what was written is then to be dropped, and
// writeCatalogue of decodeCatalogue gives the saved form.
bool streamCatalogue(std::string_view text, json::PieceOutput& out);

// One entry as a request posts it: taken only when nothing in it failed.
using DecodedEntry = json::Strict<oneTarget>;
DecodedEntry decodeEntryStrict(std::string_view text);
std::string encodeEntry(const oneTarget& entry);

// The catalogue file next to the executable.
//
// A file that exists but does not decode cleanly is read for what it gives,
// and is kept aside under a new name (zobrin.json.invalid, .invalid.1, ...)
// before the first save replaces it, so that no hand-made catalogue is lost.
class CatalogueFile {
 public:
  explicit CatalogueFile(FileSystem& fs, std::string path = kCatalogueFileName) : fs_(fs), path_(std::move(path)) {}

  // The catalogue as the file holds it; an empty one when the file cannot
  // be read or decoded. Never fails.
  RecordList<oneTarget> loadTargetData();

  // Writes the whole catalogue in place of the file's content. The caller
  // holds the catalogue lock.
  Error saveTargetData(const targetData& catalogue);

  bool keepsAside() const { return keepAside_; }

 private:
  Error keepAside();

  FileSystem& fs_;
  std::string path_;
  bool keepAside_ = false;
};

// Every entry of the catalogue, in catalogue order.
inline std::span<const oneTarget> catalogueEntries(const targetData& catalogue) { return listItems(catalogue.Targets); }

// The catalogue's entries whose site is one of the names, in catalogue
// order, each once. The caller holds the catalogue lock.
std::vector<oneTarget> entriesOfSites(const targetData& catalogue, const std::vector<std::string>& sites);

// The site names of the entries, in their order.
std::vector<std::string> siteNamesOf(std::span<const oneTarget> entries);

// A site name that is empty or holds only blanks (ASCII white space, the
// no-break space, the ideographic space of a Korean keyboard): a site is
// looked for as a part of every window's title, and such a name is a part
// of every title.
bool isBlankSiteName(std::string_view name);

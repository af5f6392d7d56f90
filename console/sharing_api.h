#pragma once

// Catalogue entries that people share: the chosen entries as a catalogue
// file, and such a file's new entries taken into the catalogue.

#include <cstdint>
#include <string_view>

#include "console/http_message.h"
#include "data/records.h"

struct AppContext;

constexpr const char* kExportFileName = "zobrin-sites.json";

// The most entries that one import adds; those after them are counted, not
// added.
constexpr std::int64_t kImportLimit = 1000;

struct ImportCounts {
  std::int64_t Added = 0;
  std::int64_t Skipped = 0;    // a name the catalogue or the text already had
  std::int64_t Rejected = 0;   // an entry that did not decode cleanly, or with a blank name
  bool Invalid = false;        // the text is no catalogue at all
  std::int64_t OverLimit = 0;  // new entries past the kImportLimit that were added

  bool operator==(const ImportCounts&) const = default;
};

// Appends to the catalogue, in order, each entry of the text that decodes
// cleanly and whose name is neither blank nor there already, up to
// kImportLimit of them. A text that is not a catalogue adds nothing.
ImportCounts importEntries(targetData& catalogue, std::string_view text);

HttpReply exportTargets(const HttpRequest& request, AppContext& ctx);
HttpReply importTargets(const HttpRequest& request, AppContext& ctx);

#pragma once

// Catalogue entries that people share: the chosen entries as a catalogue
// file, and such a file's new entries taken into the catalogue.

#include <cstdint>
#include <string_view>

#include "console/http_message.h"
#include "data/records.h"

struct AppContext;

constexpr const char* kExportFileName = "zobrin-sites.json";

struct ImportCounts {
  std::int64_t Added = 0;
  std::int64_t Skipped = 0;   // a name the catalogue or the text already had
  std::int64_t Rejected = 0;  // an entry that did not decode cleanly, or with an empty name
  bool Invalid = false;       // the text is no catalogue at all

  bool operator==(const ImportCounts&) const = default;
};

// Appends to the catalogue, in order, each entry of the text that decodes
// cleanly and whose name is neither empty nor there already. A text that
// is not a catalogue adds nothing.
ImportCounts importEntries(targetData& catalogue, std::string_view text);

HttpReply exportTargets(const HttpRequest& request, AppContext& ctx);
HttpReply importTargets(const HttpRequest& request, AppContext& ctx);

#pragma once

// A shared catalogue text read for an import: what it offers to add, read
// an entry at a time so that a large text of mostly wrong or repeated
// entries costs little memory.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "data/records.h"

struct ImportOffer {
  bool invalid = false;  // the text is no catalogue at all
  // The entries that decoded cleanly, with a name that is not blank and that
  // no earlier such entry of the text had (compared in normalisation form
  // C), in the text's order: the first
  // `kept` of them whole, the names of the rest.
  std::vector<oneTarget> entries;
  std::vector<std::string> laterNames;
  std::int64_t rejected = 0;  // entries that did not decode cleanly, or with a blank name
  std::int64_t repeated = 0;  // entries whose name an earlier entry of the text had

  std::size_t offered() const { return entries.size() + laterNames.size(); }
};

// Reads the Targets list of the text by the catalogue's reading rules,
// judging each entry as it ends: one that is taken only when nothing in it
// failed, as a posted entry is. No problem is kept as text, and the
// elements of a faulty entry are let go as they end. A text that does not
// bind a list (another shape, a syntax error, a Targets of the wrong type)
// is invalid.
ImportOffer readImport(std::string_view text, std::size_t kept);

#include "data/catalogue.h"

#include "data/file_system.h"

DecodedCatalogue decodeCatalogue(std::string_view text) {
  DecodedCatalogue result;
  result.report = json::decodeRecord(text, result.catalogue);
  return result;
}

std::string encodeCatalogue(const targetData& catalogue) { return json::encode(catalogue); }

void writeCatalogue(const targetData& catalogue, json::PieceOutput& out) {
  json::writeValue(out, catalogue);
  out.flush();
}

DecodedEntry decodeEntryStrict(std::string_view text) { return json::decodeStrict(text, oneTarget{}); }

std::string encodeEntry(const oneTarget& entry) { return json::encode(entry); }

RecordList<oneTarget> CatalogueFile::loadTargetData() {
  const std::optional<std::string> text = fs_.readFile(path_);
  if (!text) return std::nullopt;
  DecodedCatalogue decoded = decodeCatalogue(*text);
  keepAside_ = !decoded.report.clean();
  return std::move(decoded.catalogue.Targets);
}

Error CatalogueFile::keepAside() {
  const std::optional<std::string> old = fs_.readFile(path_);
  if (!old) return Error::none();  // gone or unreadable: nothing left to keep
  const std::string base = path_ + ".invalid";
  for (int n = 0; n < 1000; ++n) {
    const std::string name = n == 0 ? base : base + "." + std::to_string(n);
    if (fs_.isExistFile(name)) continue;
    const Error e = fs_.createNewFile(name, *old, false);
    if (!e) return Error::none();
    if (!fs_.isExistFile(name)) return e;  // not a name taken meanwhile: the folder refuses
  }
  return Error::of("no free name to keep " + path_ + " aside");
}

Error CatalogueFile::saveTargetData(const targetData& catalogue) {
  if (keepAside_) {
    // Without the copy the save would destroy what could not be read.
    if (Error e = keepAside()) return e;
    keepAside_ = false;
  }
  return fs_.replaceFile(path_, encodeCatalogue(catalogue), false);
}

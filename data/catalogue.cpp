/*
 * Reads and writes the catalogue's JSON text and keeps it in a file. Decoding fills a targetData
 * whole, while streamCatalogue rewrites the text through its own slot and container classes, which
 * json::bindText drives: StreamRoot opens StreamTop, StreamTop binds only Targets, and TargetsSlot
 * hands the first list to an EntryWriter. All of them share one StreamState that records whether a
 * list was written and whether a later member replaced it. CatalogueFile remembers an unclean load
 * so that its first save first copies the old file aside.
 */
#include "data/catalogue.h"

#include <algorithm>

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

namespace {

// Where the streamed writing of a catalogue stands.
struct StreamState {
  json::PieceOutput& out;
  bool listWritten = false;  // a Targets list was opened and written
  bool replaced = false;     // a later Targets replaced it
};

// The catalogue's list: each entry is written once it is complete, and
// then makes room for the next.
class EntryWriter final : public json::Container {
 public:
  explicit EntryWriter(json::PieceOutput& out) : out_(out) { out_.text() += "{\"Targets\":["; }
  ~EntryWriter() override {
    finishEntry();
    out_.text() += ']';
  }
  // An entry is written only when the next one begins or when the writer is destroyed, so a single
  // oneTarget is held at a time.
  std::unique_ptr<json::Slot> element() override {
    finishEntry();
    pending_ = true;
    return std::make_unique<json::RecordSlot<oneTarget>>(entry_);
  }

 private:
  void finishEntry() {
    if (!pending_) return;
    // The post-increment puts a comma before every entry but the first.
    if (written_++ > 0) out_.text() += ',';
    json::writeValue(out_, entry_);
    json::boundary(out_);
    // Reset so that the next entry decodes from default fields rather than from the values of the
    // one before.
    entry_ = oneTarget{};
    pending_ = false;
  }

  json::PieceOutput& out_;
  oneTarget entry_;
  bool pending_ = false;
  std::size_t written_ = 0;
};

// A Targets member: the first list is written as it is read; null or a
// list after it would replace it.
class TargetsSlot final : public json::Slot {
 public:
  explicit TargetsSlot(StreamState& state) : state_(state) {}
  const char* expected() const override { return "an array"; }
  bool takeNull() override {
    // A null before any list changes nothing already written, so only a null after the list spoils
    // the output.
    if (state_.listWritten) state_.replaced = true;
    return true;
  }
  std::unique_ptr<json::Container> openArray(json::Scratch&) override {
    // A second list is not bound (nullptr), and the flag makes streamCatalogue report false.
    if (state_.listWritten) {
      state_.replaced = true;
      return nullptr;
    }
    state_.listWritten = true;
    return std::make_unique<EntryWriter>(state_.out);
  }

 private:
  StreamState& state_;
};

class StreamTop final : public json::Container {
 public:
  explicit StreamTop(StreamState& state) : state_(state) {}
  // Every other key gets nullptr and is not taken into the output.
  std::unique_ptr<json::Slot> member(std::string_view key) override {
    // The catalogue's one field, matched as the record's fields are.
    if (!equalsIgnoringAsciiCase(key, "Targets")) return nullptr;
    return std::make_unique<TargetsSlot>(state_);
  }

 private:
  StreamState& state_;
};

class StreamRoot final : public json::Slot {
 public:
  explicit StreamRoot(StreamState& state) : state_(state) {}
  const char* expected() const override { return "an object"; }
  std::unique_ptr<json::Container> openObject(json::Scratch&) override { return std::make_unique<StreamTop>(state_); }

 private:
  StreamState& state_;
};

}  // namespace

bool streamCatalogue(std::string_view text, json::PieceOutput& out) {
  StreamState state{out};
  StreamRoot root(state);
  const json::DecodeReport report = json::bindText(text, root);
  // The caller must then drop everything already handed to `out`.
  if (!report.syntaxOk || state.replaced) return false;
  if (state.listWritten) {
    // EntryWriter wrote the opening of the object and the list and closed the list, so only the
    // object's closing brace is missing.
    out.text() += '}';
  } else {
    // Only EntryWriter writes during binding, so nothing has been written yet and the empty
    // catalogue is written whole.
    json::writeValue(out, targetData{});  // no list: Targets absent
  }
  out.flush();
  return true;
}

DecodedEntry decodeEntryStrict(std::string_view text) { return json::decodeStrict(text, oneTarget{}); }

std::string encodeEntry(const oneTarget& entry) { return json::encode(entry); }

RecordList<oneTarget> CatalogueFile::loadTargetData() {
  const std::optional<std::string> text = fs_.readFile(path_);
  if (!text) return std::nullopt;
  DecodedCatalogue decoded = decodeCatalogue(*text);
  // A missing or unreadable file returns before this line and leaves the flag as it was.
  keepAside_ = !decoded.report.clean();
  return std::move(decoded.catalogue.Targets);
}

Error CatalogueFile::keepAside() {
  const std::optional<std::string> old = fs_.readFile(path_);
  if (!old) return Error::none();  // gone or unreadable: nothing left to keep
  const std::string base = path_ + ".invalid";
  // Names are tried as base, base.1 up to base.999. For example, when zobrin.json.invalid exists,
  // the copy goes to zobrin.json.invalid.1.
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
    // The flag is cleared only after a copy succeeds, so a failing copy blocks every save until
    // one works.
    keepAside_ = false;
  }
  return fs_.replaceFile(path_, encodeCatalogue(catalogue), false);
}

std::vector<oneTarget> entriesOfSites(const targetData& catalogue, const std::vector<std::string>& sites) {
  std::vector<oneTarget> entries;
  for (const oneTarget& entry : catalogueEntries(catalogue)) {
    // Each catalogue entry is looked at once, so a name repeated in `sites` does not duplicate an
    // entry.
    if (std::find(sites.begin(), sites.end(), entry.SiteName) != sites.end()) entries.push_back(entry);
  }
  return entries;
}

std::vector<std::string> siteNamesOf(std::span<const oneTarget> entries) {
  std::vector<std::string> names;
  names.reserve(entries.size());
  for (const oneTarget& entry : entries) names.push_back(entry.SiteName);
  return names;
}

bool isBlankSiteName(std::string_view name) {
  // A multi-byte blank is skipped only when all of its bytes match. A lone lead byte falls through
  // and makes the name not blank.
  for (std::size_t i = 0; i < name.size();) {
    const char c = name[i];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
      ++i;
    } else if (name.substr(i, 2) == "\xC2\xA0") {
      i += 2;
    } else if (name.substr(i, 3) == "\xE3\x80\x80") {
      i += 3;
    } else {
      return false;
    }
  }
  return true;
}

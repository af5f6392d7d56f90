/*
 * Reads an import text through callbacks that json::bindText drives: ImportRoot, then ImportTop,
 * then TargetsSlot, and each element is handed to EntryList. One ImportState is shared by all of
 * them. It collects the offer, the NFC names seen so far, and whether the last Targets member was
 * a list or some other type. Every Targets member that is a list or null restarts the offer, so
 * the last such member decides the result. readImport turns a syntax error, a missing list or a
 * wrongly typed member into an invalid offer.
 */
#include "data/catalogue_import.h"

#include <memory>
#include <unordered_set>
#include <utility>

#include "base/ascii.h"
#include "base/nfc.h"
#include "data/catalogue.h"
#include "data/json_reader.h"

namespace {

struct ImportState {
  explicit ImportState(std::size_t k) : kept(k) {}
  // A later Targets member takes the place of the list read before.
  void restart() {
    // `kept` survives a restart; only what was gathered from the earlier list is dropped.
    offer = ImportOffer{};
    seen.clear();
  }

  std::size_t kept;
  ImportOffer offer;
  std::unordered_set<std::string> seen;
  bool listed = false;  // the last Targets member held a list
  bool wrong = false;   // a Targets member of another type came after it
};

class EntryList final : public json::Container {
 public:
  explicit EntryList(ImportState& state) : state_(state) {}
  std::unique_ptr<json::Slot> element() override {
    entry_ = oneTarget{};
    return std::make_unique<json::RecordSlot<oneTarget>>(entry_);
  }
  void elementEnd(std::size_t problems) override {
    ImportOffer& offer = state_.offer;
    // Rejection is checked before repetition, so a faulty entry never enters `seen` and cannot
    // make a later clean entry count as repeated.
    if (problems > 0 || isBlankSiteName(entry_.SiteName)) {
      ++offer.rejected;
    } else if (!state_.seen.insert(utf8::toNfc(entry_.SiteName)).second) {
      ++offer.repeated;
    } else if (offer.entries.size() < state_.kept) {
      offer.entries.push_back(std::move(entry_));
    } else {
      offer.laterNames.push_back(std::move(entry_.SiteName));
    }
  }

 private:
  ImportState& state_;
  oneTarget entry_;
};

// Any value but a list or null: the field keeps what it had, with a problem.
class TypedSlot : public json::Slot {
 public:
  explicit TypedSlot(ImportState& state) : state_(state) {}
  bool takeBool(bool) override { return refuse(); }
  bool takeNumber(const json::Number&) override { return refuse(); }
  bool takeString(std::string&&) override { return refuse(); }

 protected:
  bool refuse() {
    // `wrong` stays set unless a later Targets list or null clears it, so a wrongly typed member
    // that comes last makes the text invalid.
    state_.wrong = true;
    return false;
  }
  ImportState& state_;
};

class TargetsSlot final : public TypedSlot {
 public:
  using TypedSlot::TypedSlot;
  const char* expected() const override { return "an array"; }
  bool takeNull() override {
    state_.restart();
    // `listed` is cleared, so a null Targets that comes last makes the text invalid even if a list
    // came before it.
    state_.listed = state_.wrong = false;
    return true;
  }
  std::unique_ptr<json::Container> openObject(json::Scratch&) override { return refuse(), nullptr; }
  std::unique_ptr<json::Container> openArray(json::Scratch&) override {
    state_.restart();
    state_.listed = true;
    state_.wrong = false;
    return std::make_unique<EntryList>(state_);
  }
};

class ImportTop final : public json::Container {
 public:
  explicit ImportTop(ImportState& state) : state_(state) {}
  std::unique_ptr<json::Slot> member(std::string_view key) override {
    // The catalogue's one field, matched as the record's fields are.
    if (!equalsIgnoringAsciiCase(key, "Targets")) return nullptr;
    return std::make_unique<TargetsSlot>(state_);
  }

 private:
  ImportState& state_;
};

class ImportRoot final : public TypedSlot {
 public:
  using TypedSlot::TypedSlot;
  const char* expected() const override { return "an object"; }
  std::unique_ptr<json::Container> openObject(json::Scratch&) override { return std::make_unique<ImportTop>(state_); }
  std::unique_ptr<json::Container> openArray(json::Scratch&) override { return refuse(), nullptr; }
};

}  // namespace

ImportOffer readImport(std::string_view text, std::size_t kept) {
  ImportState state(kept);
  ImportRoot root(state);
  json::BindOptions options;
  // No problem text is kept and faulty elements are dropped, so memory stays small however many
  // entries fail.
  options.keptProblems = 0;
  options.dropFaultyElements = true;
  const json::DecodeReport report = json::bindText(text, root, options);
  if (!report.syntaxOk || !state.listed || state.wrong) {
    ImportOffer none;
    none.invalid = true;
    return none;
  }
  return std::move(state.offer);
}

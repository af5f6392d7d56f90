#pragma once

// Lenient binding of JSON text into the program's records.
//
// The tokenising is RapidJSON's event reader; what a key or a value means
// for a record is decided here: keys match a field exactly, else without
// regard to ASCII letter case; unknown keys are skipped; a later duplicate
// wins; a value of the wrong type leaves its field as it was, is reported
// (also when a later duplicate replaces it), and decoding goes on. Text that is not one JSON value (also a leading
// byte-order mark, or anything but white space after the value) binds
// nothing at all.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/ascii.h"

namespace json {

struct Number {
  enum class Kind { Unsigned, Negative, Other } kind;  // Other: a fraction, an exponent or too large
  std::uint64_t value = 0;                             // for Unsigned
};

// A whole number from 0 to Max, as a record's field: another number, or a
// value of another type, does not fit and leaves the field as it was.
template <std::uint32_t Max>
struct Bounded {
  std::uint32_t value = 0;
  bool operator==(const Bounded&) const = default;
};

// One step from the root towards a value: into an object's member, by its
// name as the text spells it, or into a list's element.
struct PathStep {
  std::string key;                   // for a member
  std::optional<std::size_t> index;  // for an element
  bool operator==(const PathStep&) const = default;
};

// One problem with a value that was read but could not be taken.
struct Problem {
  std::vector<PathStep> path;  // empty for the root itself
  std::string place;           // the path as text, such as Targets[3].Process[0].ProcessId, for people
  std::string what;
};

struct DecodeReport {
  bool syntaxOk = true;
  std::size_t errorOffset = 0;  // byte offset of a syntax error in the text as given
  std::string syntaxMessage;
  std::vector<Problem> problems;
  std::size_t omitted = 0;  // problems found past BindOptions::keptProblems, counted only

  // Nothing failed: the rule by which requests accept a text.
  bool clean() const { return syntaxOk && problems.empty() && omitted == 0; }
};

// What one decode keeps of a text that may be large and mostly wrong.
struct BindOptions {
  // The problems listed in the report; those past them are only counted.
  std::size_t keptProblems = SIZE_MAX;
  // A list element whose value ends with a problem is dropped from its list
  // instead of staying as an empty record. For a decode that takes a record
  // only when nothing in it failed: such an element's problem stays with the
  // record, so the element is never part of a record that is taken.
  bool dropFaultyElements = false;
};

class Container;

// Spare vectors in which lists gather their elements, kept for the length
// of one decode: a list takes one as it opens and gives it back, cleared
// but with its room, as it closes, so that the many short lists of a large
// text do not each grow a vector of their own.
class Scratch {
 public:
  explicit Scratch(bool dropFaultyElements = false) : dropFaultyElements_(dropFaultyElements) {}
  bool dropsFaultyElements() const { return dropFaultyElements_; }

  template <class Element>
  std::vector<Element> take() {
    std::vector<std::vector<Element>>& spare = pool<Element>().spare;
    if (spare.empty()) return {};
    std::vector<Element> vector = std::move(spare.back());
    spare.pop_back();
    return vector;
  }
  template <class Element>
  void give(std::vector<Element>&& vector) {
    vector.clear();
    pool<Element>().spare.push_back(std::move(vector));
  }

 private:
  struct PoolBase {
    virtual ~PoolBase() = default;
  };
  template <class Element>
  struct Pool final : PoolBase {
    std::vector<std::vector<Element>> spare;
  };
  template <class Element>
  static constexpr char kTag = 0;  // its address names the element type

  template <class Element>
  Pool<Element>& pool() {
    for (const auto& [tag, pool] : pools_) {
      if (tag == &kTag<Element>) return static_cast<Pool<Element>&>(*pool);
    }
    pools_.emplace_back(&kTag<Element>, std::make_unique<Pool<Element>>());
    return static_cast<Pool<Element>&>(*pools_.back().second);
  }

  std::vector<std::pair<const void*, std::unique_ptr<PoolBase>>> pools_;
  bool dropFaultyElements_;
};

// Receives one JSON value. A false result, or a null container, means the
// value's type does not fit; a skipped container's contents are ignored.
// Null fits every field unless its slot says otherwise.
class Slot {
 public:
  virtual ~Slot() = default;
  virtual const char* expected() const = 0;
  virtual bool takeNull() { return true; }
  virtual bool takeBool(bool) { return false; }
  virtual bool takeNumber(const Number&) { return false; }
  virtual bool takeString(std::string&&) { return false; }
  virtual std::unique_ptr<Container> openObject(Scratch&) { return nullptr; }
  virtual std::unique_ptr<Container> openArray(Scratch&) { return nullptr; }
};

// Receives the members of an object or the elements of an array.
class Container {
 public:
  virtual ~Container() = default;
  // The slot for the member with this key; null for a key that names no field.
  virtual std::unique_ptr<Slot> member(std::string_view) { return nullptr; }
  virtual std::unique_ptr<Slot> element() { return nullptr; }
  // An array's element has ended, with this many problems inside it.
  virtual void elementEnd(std::size_t /*problems*/) {}
};

// Binds the text into root. The caller keeps root untouched on a syntax
// error by binding into a copy (see decodeRecord).
//
// A text of up to kInPlaceLimit bytes is tokenised in a copy of its own,
// where its strings are unescaped in place and scanned sixteen bytes at a
// time: such a copy is made within the cache. A larger text is tokenised
// where it lies, as a copy would take as much memory again, each page of
// it new.
DecodeReport bindText(std::string_view text, Slot& root, const BindOptions& options = {});

inline constexpr std::size_t kInPlaceLimit = std::size_t{1} << 20;

// Sets the limit for every decode that starts after, and returns the one
// before; tests set 0 to read small texts where they lie.
std::size_t setInPlaceLimit(std::size_t bytes);

// ---- slots for the field types of the records ----

class BoolSlot final : public Slot {
 public:
  explicit BoolSlot(bool& field) : field_(field) {}
  const char* expected() const override { return "true or false"; }
  bool takeBool(bool v) override { return field_ = v, true; }

 private:
  bool& field_;
};

class TextSlot final : public Slot {
 public:
  explicit TextSlot(std::string& field) : field_(field) {}
  const char* expected() const override { return "a string"; }
  bool takeString(std::string&& v) override { return field_ = std::move(v), true; }

 private:
  std::string& field_;
};

class U32Slot final : public Slot {
 public:
  explicit U32Slot(std::uint32_t& field) : field_(field) {}
  const char* expected() const override { return "a whole number from 0 to 4294967295"; }
  bool takeNumber(const Number& n) override {
    if (n.kind != Number::Kind::Unsigned || n.value > 0xFFFFFFFFull) return false;
    field_ = static_cast<std::uint32_t>(n.value);
    return true;
  }

 private:
  std::uint32_t& field_;
};

template <std::uint32_t Max>
class BoundedSlot final : public Slot {
 public:
  explicit BoundedSlot(Bounded<Max>& field) : field_(field) {}
  const char* expected() const override {
    static const std::string text = "a whole number from 0 to " + std::to_string(Max);
    return text.c_str();
  }
  bool takeNumber(const Number& n) override {
    if (n.kind != Number::Kind::Unsigned || n.value > Max) return false;
    field_.value = static_cast<std::uint32_t>(n.value);
    return true;
  }

 private:
  Bounded<Max>& field_;
};

template <class Record>
class RecordContainer;

// A record: an object, or null (which leaves it as it is).
template <class Record>
class RecordSlot final : public Slot {
 public:
  explicit RecordSlot(Record& record) : record_(record) {}
  const char* expected() const override { return "an object"; }
  std::unique_ptr<Container> openObject(Scratch&) override {
    return std::make_unique<RecordContainer<Record>>(record_);
  }

 private:
  Record& record_;
};

// Fills a list of records. The elements gather in a spare vector and move
// into the list at its end, which so gets exactly their number.
template <class Element>
class ListContainer final : public Container {
 public:
  ListContainer(std::vector<Element>& list, Scratch& scratch)
      : list_(list), scratch_(scratch), gathered_(scratch.take<Element>()) {}
  ~ListContainer() override {
    list_.assign(std::make_move_iterator(gathered_.begin()), std::make_move_iterator(gathered_.end()));
    scratch_.give(std::move(gathered_));
  }
  std::unique_ptr<Slot> element() override {
    // An element of the wrong type stays in the list as an empty record.
    gathered_.emplace_back();
    return std::make_unique<RecordSlot<Element>>(gathered_.back());
  }
  void elementEnd(std::size_t problems) override {
    if (problems > 0 && scratch_.dropsFaultyElements()) gathered_.pop_back();
  }

 private:
  std::vector<Element>& list_;
  Scratch& scratch_;
  std::vector<Element> gathered_;
};

// A list of records: an array gives exactly its elements, null makes it absent.
template <class Element>
class ListSlot final : public Slot {
 public:
  explicit ListSlot(std::optional<std::vector<Element>>& field) : field_(field) {}
  const char* expected() const override { return "an array"; }
  bool takeNull() override { return field_.reset(), true; }
  std::unique_ptr<Container> openArray(Scratch& scratch) override {
    field_.emplace();
    return std::make_unique<ListContainer<Element>>(*field_, scratch);
  }

 private:
  std::optional<std::vector<Element>>& field_;
};

// A list of texts: an array gives its string elements, in order; an element
// of another type is left out, with a problem. Null empties the list.
class TextListSlot final : public Slot {
 public:
  explicit TextListSlot(std::vector<std::string>& field) : field_(field) {}
  const char* expected() const override { return "an array"; }
  bool takeNull() override { return field_.clear(), true; }
  std::unique_ptr<Container> openArray(Scratch&) override {
    field_.clear();
    return std::make_unique<Elements>(field_);
  }

 private:
  class Element final : public Slot {
   public:
    explicit Element(std::vector<std::string>& list) : list_(list) {}
    const char* expected() const override { return "a string"; }
    bool takeNull() override { return false; }
    bool takeString(std::string&& v) override { return list_.push_back(std::move(v)), true; }

   private:
    std::vector<std::string>& list_;
  };
  class Elements final : public Container {
   public:
    explicit Elements(std::vector<std::string>& list) : list_(list) {}
    std::unique_ptr<Slot> element() override { return std::make_unique<Element>(list_); }

   private:
    std::vector<std::string>& list_;
  };

  std::vector<std::string>& field_;
};

inline std::unique_ptr<Slot> slotFor(bool& f) { return std::make_unique<BoolSlot>(f); }
inline std::unique_ptr<Slot> slotFor(std::string& f) { return std::make_unique<TextSlot>(f); }
inline std::unique_ptr<Slot> slotFor(std::uint32_t& f) { return std::make_unique<U32Slot>(f); }
inline std::unique_ptr<Slot> slotFor(std::vector<std::string>& f) { return std::make_unique<TextListSlot>(f); }
template <std::uint32_t Max>
std::unique_ptr<Slot> slotFor(Bounded<Max>& f) {
  return std::make_unique<BoundedSlot<Max>>(f);
}
template <class Element>
std::unique_ptr<Slot> slotFor(std::optional<std::vector<Element>>& f) {
  return std::make_unique<ListSlot<Element>>(f);
}

// A record type lists its fields, in order, through a static template
// `fields(record, visitor)` that calls visitor(name, field) for each.
template <class Record>
class RecordContainer final : public Container {
 public:
  explicit RecordContainer(Record& record) : record_(record) {}
  std::unique_ptr<Slot> member(std::string_view key) override {
    std::unique_ptr<Slot> slot;
    Record::fields(record_, [&](const char* name, auto& field) {
      if (!slot && key == name) slot = slotFor(field);
    });
    if (!slot) {
      Record::fields(record_, [&](const char* name, auto& field) {
        if (!slot && equalsIgnoringAsciiCase(key, name)) slot = slotFor(field);
      });
    }
    return slot;
  }

 private:
  Record& record_;
};

// Decodes text into record. On a syntax error the record is left as it was
// and the report says so; otherwise every value that fits is taken and the
// others are listed in the report.
template <class Record>
DecodeReport decodeRecord(std::string_view text, Record& record) {
  Record work = record;
  RecordSlot<Record> slot(work);
  DecodeReport report = json::bindText(text, slot);
  if (report.syntaxOk) record = std::move(work);
  return report;
}

// Decodes text the way a request is taken: from start, and only when
// nothing in the text failed; otherwise the value stays start.
template <class Record>
struct Strict {
  bool accepted = false;
  Record value;
  DecodeReport report;
};

template <class Record>
Strict<Record> decodeStrict(std::string_view text, const Record& start) {
  Strict<Record> result{false, start, {}};
  result.report = decodeRecord(text, result.value);
  result.accepted = result.report.clean();
  if (!result.accepted) result.value = start;
  return result;
}

}  // namespace json

#pragma once

// The program's JSON writer: compact, keys in field order, every field
// present (but an empty `Omittable`, whose key is left out), an absent list
// as null and an empty one as [], and strings
// escaped so that the text is safe inside a page (<, >, & and the line
// separators escaped; each byte that is not valid UTF-8 as U+FFFD).

#include <charconv>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace json {

void writeString(std::string& out, std::string_view text);

// An output that hands its text on in pieces, between the elements of a
// list, so that a large value is never held whole as text.
class PieceOutput {
 public:
  static constexpr std::size_t kPiece = 64 * 1024;
  explicit PieceOutput(std::function<void(std::string_view)> sink) : sink_(std::move(sink)) {
    text_.reserve(2 * kPiece);
  }
  PieceOutput(const PieceOutput&) = delete;
  PieceOutput& operator=(const PieceOutput&) = delete;
  ~PieceOutput() { flush(); }

  std::string& text() { return text_; }
  void boundary() {
    if (text_.size() >= kPiece) flush();
  }
  void flush() {
    if (!text_.empty()) sink_(text_);
    text_.clear();
  }

 private:
  std::function<void(std::string_view)> sink_;
  std::string text_;
};

inline std::string& textOf(std::string& out) { return out; }
inline void boundary(std::string&) {}
inline std::string& textOf(PieceOutput& out) { return out.text(); }
inline void boundary(PieceOutput& out) { out.boundary(); }

// A field of a reply that some answers carry and others leave out: written
// with its key when it holds a value, and not at all when it is empty. The
// records read from files and requests have none.
template <class Value>
struct Omittable {
  std::optional<Value> value;
  Omittable() = default;
  Omittable(Value v) : value(std::move(v)) {}  // NOLINT: a value fills it
};

template <class T>
inline constexpr bool isOmittable = false;
template <class Value>
inline constexpr bool isOmittable<Omittable<Value>> = true;

template <class Out>
void writeValue(Out& out, bool v) {
  textOf(out) += v ? "true" : "false";
}

template <class Out, class Number>
requires(std::is_same_v<Number, std::uint32_t> || std::is_same_v<Number, std::int64_t>) void writeValue(Out& out,
                                                                                                        Number v) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, v).ptr;
  textOf(out).append(digits, end);
}

template <std::uint32_t Max>
struct Bounded;

template <class Out, std::uint32_t Max>
void writeValue(Out& out, const Bounded<Max>& v) {
  writeValue(out, v.value);
}

template <class Out>
void writeValue(Out& out, const std::string& v) {
  writeString(textOf(out), v);
}

template <class Out, class Record>
auto writeValue(Out& out, const Record& record) -> decltype(Record::fields(record, nullptr), void());

template <class Out, class Element>
void writeValue(Out& out, const std::vector<Element>& list);

template <class Out, class Element>
void writeValue(Out& out, std::span<const Element> list) {
  textOf(out) += '[';
  bool first = true;
  for (const Element& e : list) {
    if (!first) textOf(out) += ',';
    first = false;
    writeValue(out, e);
    boundary(out);
  }
  textOf(out) += ']';
}

template <class Out, class Element>
void writeValue(Out& out, const std::vector<Element>& list) {
  writeValue(out, std::span<const Element>(list));
}

template <class Out, class Element>
void writeValue(Out& out, const std::optional<std::vector<Element>>& list) {
  if (list) {
    writeValue(out, *list);
  } else {
    textOf(out) += "null";
  }
}

template <class Out, class Record>
auto writeValue(Out& out, const Record& record) -> decltype(Record::fields(record, nullptr), void()) {
  textOf(out) += '{';
  bool first = true;
  Record::fields(record, [&](const char* name, const auto& field) {
    if constexpr (isOmittable<std::decay_t<decltype(field)>>) {
      if (!field.value) return;
    }
    std::string& text = textOf(out);
    if (!first) text += ',';
    first = false;
    writeString(text, name);
    text += ':';
    if constexpr (isOmittable<std::decay_t<decltype(field)>>) {
      writeValue(out, *field.value);
    } else {
      writeValue(out, field);
    }
  });
  textOf(out) += '}';
}

template <class Value>
std::string encode(const Value& value) {
  std::string out;
  writeValue(out, value);
  return out;
}

}  // namespace json

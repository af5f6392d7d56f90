#pragma once

// The program's JSON writer: compact, keys in field order, every field
// present, an absent list as null and an empty one as [], and strings
// escaped so that the text is safe inside a page (<, >, & and the line
// separators escaped; each byte that is not valid UTF-8 as U+FFFD).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace json {

void writeString(std::string& out, std::string_view text);

inline void writeValue(std::string& out, bool v) { out += v ? "true" : "false"; }
inline void writeValue(std::string& out, std::uint32_t v) { out += std::to_string(v); }
inline void writeValue(std::string& out, std::int64_t v) { out += std::to_string(v); }
inline void writeValue(std::string& out, const std::string& v) { writeString(out, v); }

template <class Record>
auto writeValue(std::string& out, const Record& record) -> decltype(Record::fields(record, nullptr), void());

template <class Element>
void writeValue(std::string& out, const std::vector<Element>& list) {
  out += '[';
  bool first = true;
  for (const Element& e : list) {
    if (!first) out += ',';
    first = false;
    writeValue(out, e);
  }
  out += ']';
}

template <class Element>
void writeValue(std::string& out, const std::optional<std::vector<Element>>& list) {
  if (list) {
    writeValue(out, *list);
  } else {
    out += "null";
  }
}

template <class Record>
auto writeValue(std::string& out, const Record& record) -> decltype(Record::fields(record, nullptr), void()) {
  out += '{';
  bool first = true;
  Record::fields(record, [&](const char* name, const auto& field) {
    if (!first) out += ',';
    first = false;
    writeString(out, name);
    out += ':';
    writeValue(out, field);
  });
  out += '}';
}

template <class Value>
std::string encode(const Value& value) {
  std::string out;
  writeValue(out, value);
  return out;
}

}  // namespace json

#pragma once

// WQL queries whose results fill records by property name. The client
// that talks to WMI is a platform facility; building the query text and
// turning result rows into records is the same everywhere.

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "base/error.h"

// One property of one result object. Null covers both a property that is
// null and one that the provider does not have.
using WmiValue = std::variant<std::monostate, bool, std::int64_t, std::string>;

// One result object: a value for each requested property, in request order.
using WmiRow = std::vector<WmiValue>;

struct WmiRows {
  std::vector<WmiRow> rows;
  Error error;  // set when the query could not be run; rows are then empty
};

class WmiClient {
 public:
  virtual ~WmiClient() = default;
  // Runs a WQL query in root\cimv2 on the local computer and reads the
  // named properties of every result object.
  virtual WmiRows execQuery(const std::string& wql, const std::vector<std::string>& properties) = 0;
};

// The WMI class whose objects a record type receives.
template <class Record>
struct WmiClass;

template <class Record>
std::vector<std::string> wmiFieldNames() {
  std::vector<std::string> names;
  Record probe{};
  Record::fields(probe, [&](const char* name, auto&) { names.emplace_back(name); });
  return names;
}

// "SELECT " + fields in declaration order + " FROM " + class + " " + condition.
template <class Record>
std::string wmiQueryText(std::string_view condition) {
  std::string text = "SELECT ";
  bool first = true;
  for (const std::string& name : wmiFieldNames<Record>()) {
    if (!first) text += ", ";
    text += name;
    first = false;
  }
  text += " FROM ";
  text += WmiClass<Record>::name;
  text += ' ';
  text += condition;
  return text;
}

// A property of CIM type uint64 (a size in bytes), which WMI hands over as
// its decimal digits in a string. Nothing when it is null or no number.
struct WmiUnsigned64 {
  std::optional<std::uint64_t> value;
};

namespace wmi_detail {

inline std::optional<std::uint64_t> unsigned64(const WmiValue& value) {
  if (const std::int64_t* n = std::get_if<std::int64_t>(&value)) {
    return *n >= 0 ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(*n)) : std::nullopt;
  }
  const std::string* s = std::get_if<std::string>(&value);
  if (!s || s->empty() || s->size() > 20) return std::nullopt;
  std::uint64_t n = 0;
  for (const char c : *s) {
    if (c < '0' || c > '9') return std::nullopt;
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    if (n > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
    n = n * 10 + digit;
  }
  return n;
}

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <class Field>
void assign(Field& field, const WmiValue& value) {
  if constexpr (std::is_same_v<Field, WmiUnsigned64>) {
    field.value = unsigned64(value);
  } else if constexpr (IsOptional<Field>::value) {
    // Null, or a value that does not fit, stays apart from any value.
    static_assert(std::is_integral_v<typename Field::value_type>);
    using Value = typename Field::value_type;
    const std::int64_t* n = std::get_if<std::int64_t>(&value);
    const bool fits = n && *n >= static_cast<std::int64_t>(std::numeric_limits<Value>::min()) &&
                      static_cast<std::uint64_t>(*n) <= static_cast<std::uint64_t>(std::numeric_limits<Value>::max());
    field = fits ? std::optional<Value>(static_cast<Value>(*n)) : std::nullopt;
  } else if constexpr (std::is_same_v<Field, bool>) {
    const bool* b = std::get_if<bool>(&value);
    field = b ? *b : false;
  } else if constexpr (std::is_same_v<Field, std::string>) {
    const std::string* s = std::get_if<std::string>(&value);
    field = s ? *s : std::string();
  } else {
    static_assert(std::is_integral_v<Field>);
    const std::int64_t* n = std::get_if<std::int64_t>(&value);
    const bool fits = n && *n >= static_cast<std::int64_t>(std::numeric_limits<Field>::min()) &&
                      static_cast<std::uint64_t>(*n) <= static_cast<std::uint64_t>(std::numeric_limits<Field>::max());
    field = fits ? static_cast<Field>(*n) : Field{};
  }
}

}  // namespace wmi_detail

template <class Record>
struct WmiResult {
  std::vector<Record> list;
  Error error;
};

// Runs the record's query and fills one record per result object. A value
// of another kind than its field leaves the field empty, as null does.
template <class Record>
WmiResult<Record> wmiQuery(WmiClient& client, std::string_view condition) {
  const std::vector<std::string> names = wmiFieldNames<Record>();
  WmiRows rows = client.execQuery(wmiQueryText<Record>(condition), names);
  WmiResult<Record> result;
  if (rows.error) {
    result.error = std::move(rows.error);
    return result;
  }
  result.list.reserve(rows.rows.size());
  for (const WmiRow& row : rows.rows) {
    Record& record = result.list.emplace_back();
    std::size_t column = 0;
    Record::fields(record, [&](const char*, auto& field) {
      if (column < row.size()) wmi_detail::assign(field, row[column]);
      ++column;
    });
  }
  return result;
}

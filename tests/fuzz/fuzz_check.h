#pragma once

// What the fuzz targets share: a property check that fails loudly both under
// libFuzzer (an uncaught failure aborts, so the input is kept as a crash) and
// in the corpus test (which catches it and names the input), and the cutting
// of one fuzz input into several texts.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

class PropertyFailure : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

[[noreturn]] inline void fail(const char* condition, const char* file, int line) {
  throw PropertyFailure(std::string(file) + ":" + std::to_string(line) + ": " + condition);
}

// The input as text.
inline std::string_view text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// At most `pieces` texts cut at `separator`; the last one keeps the rest,
// separators and all.
inline std::vector<std::string_view> split(std::string_view input, char separator, std::size_t pieces) {
  std::vector<std::string_view> out;
  while (out.size() + 1 < pieces) {
    const std::size_t at = input.find(separator);
    if (at == std::string_view::npos) break;
    out.push_back(input.substr(0, at));
    input.remove_prefix(at + 1);
  }
  out.push_back(input);
  return out;
}

// libFuzzer's entry: a failed property is reported and aborts the run.
template <class Body>
int runUnderFuzzer(Body body, const std::uint8_t* data, std::size_t size) {
  try {
    return body(data, size);
  } catch (const PropertyFailure& e) {
    std::fprintf(stderr, "property failed: %s\n", e.what());
    std::abort();
  }
}

}  // namespace fuzz

#define FUZZ_CHECK(condition) ((condition) ? (void)0 : ::fuzz::fail(#condition, __FILE__, __LINE__))

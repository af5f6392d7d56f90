// Query strings and form bodies: percent-decoding takes exactly the texts
// whose every '%' starts an escape and gives back any bytes however they are
// written, form fields decode piece by piece, and a request's parameters are
// its form body's fields (when its method and type say so) before its query's.
//
// Input: one byte of choices, then the content type, the query and the body,
// cut at line ends.
#include <cctype>

#include "base/ascii.h"
#include "console/http_message.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_targets.h"

namespace {

bool isHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

bool escapesWellFormed(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') continue;
    if (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2])) return false;
    i += 2;
  }
  return true;
}

// Every byte escaped or not by turns, in either letter case, a blank as '+'
// where that is read as a blank.
std::string percentEncode(std::string_view bytes, bool plusIsBlank, unsigned choice) {
  static const char kUpper[] = "0123456789ABCDEF";
  static const char kLower[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    const bool plain = std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || (c == '+' && !plusIsBlank);
    if (c == ' ' && plusIsBlank && (choice & 1)) {
      out += '+';
    } else if (plain && ((choice >> (i % 7)) & 1) == 0) {
      out += static_cast<char>(c);
    } else {
      const char* hex = ((choice >> (i % 5)) & 2) ? kLower : kUpper;
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 0xF];
    }
  }
  return out;
}

std::string formText(const FormFields& fields, unsigned choice) {
  std::string out;
  for (const auto& [key, value] : fields) {
    if (!out.empty()) out += '&';
    out += percentEncode(key, true, choice);
    out += '=';
    out += percentEncode(value, true, choice >> 1);
  }
  return out;
}

FormFields joined(FormFields a, const FormFields& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

bool isFormType(std::string_view type) {
  type = type.substr(0, type.find(';'));
  while (!type.empty() && (type.front() == ' ' || type.front() == '\t')) type.remove_prefix(1);
  while (!type.empty() && (type.back() == ' ' || type.back() == '\t')) type.remove_suffix(1);
  return equalsIgnoringAsciiCase(type, "application/x-www-form-urlencoded");
}

void checkPercentDecode(std::string_view text, unsigned choice) {
  for (const bool plusIsBlank : {false, true}) {
    std::string out = "left over";
    const bool ok = percentDecode(text, out, plusIsBlank);
    FUZZ_CHECK(ok == escapesWellFormed(text));
    if (ok && text.find('%') == std::string_view::npos) {
      std::string expected(text);
      if (plusIsBlank) {
        for (char& c : expected) c = c == '+' ? ' ' : c;
      }
      FUZZ_CHECK(out == expected);
    }
    // Any bytes, written by the rules, read back as they were.
    FUZZ_CHECK(percentDecode(percentEncode(text, plusIsBlank, choice), out, plusIsBlank));
    FUZZ_CHECK(out == text);
  }
}

}  // namespace

int fuzzForm(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const unsigned choice = data[0];
  const std::vector<std::string_view> parts = fuzz::split(fuzz::text(data + 1, size - 1), '\n', 3);
  const std::string_view type = parts[0];
  const std::string_view query = parts.size() > 1 ? parts[1] : std::string_view();
  const std::string_view body = parts.size() > 2 ? parts[2] : std::string_view();

  checkPercentDecode(query, choice);
  checkPercentDecode(body, choice >> 2);

  // Fields are cut at '&' before anything is decoded.
  const FormFields fields = decodeFormFields(query);
  const std::size_t cut = query.empty() ? 0 : choice % (query.size() + 1);
  const std::string_view head = query.substr(0, cut), rest = query.substr(cut);
  FUZZ_CHECK(decodeFormFields(std::string(head) + "&" + std::string(rest)) ==
             joined(decodeFormFields(head), decodeFormFields(rest)));
  FUZZ_CHECK(decodeFormFields(formText(fields, choice)) == fields);

  static const char* const kMethods[] = {"GET", "POST", "PUT", "PATCH", "post", "DELETE"};
  HttpRequest request;
  request.method = kMethods[(choice >> 4) % 6];
  if (choice & 0x40) request.headers.emplace_back("content-type", std::string(type));
  request.query = std::string(query);
  request.body = std::string(body);
  request.params = {{"stale", "field"}};
  readParameters(request);
  const bool bodyCounts = (request.method == "POST" || request.method == "PUT" || request.method == "PATCH") &&
                          (choice & 0x40) && isFormType(type);
  FUZZ_CHECK(request.params == joined(bodyCounts ? decodeFormFields(body) : FormFields{}, fields));
  // The first value of a name, for a few of the names.
  for (std::size_t i = 0; i < request.params.size() && i < 8; ++i) {
    const std::string& key = request.params[i].first;
    std::size_t first = 0;
    while (request.params[first].first != key) ++first;
    FUZZ_CHECK(request.param(key) == request.params[first].second);
  }
  return 0;
}

#ifdef ZOBRIN_LIBFUZZER
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return fuzz::runUnderFuzzer(fuzzForm, data, size);
}
#endif

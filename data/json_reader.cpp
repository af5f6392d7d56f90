#include "data/json_reader.h"

#include <nlohmann/json.hpp>

#include "base/utf8.h"

namespace json {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Walks nlohmann's events and hands each value to the slot it belongs to.
class Binder {
 public:
  using string_t = nlohmann::json::string_t;
  using number_float_t = nlohmann::json::number_float_t;
  using binary_t = nlohmann::json::binary_t;

  Binder(Slot& root, DecodeReport& report) : root_(&root), report_(report) {}

  bool null() {
    return scalar("null", [](Slot& s) { return s.takeNull(); });
  }
  bool boolean(bool v) {
    return scalar("true or false", [&](Slot& s) { return s.takeBool(v); });
  }
  bool number_integer(std::int64_t) {
    return scalar("a negative number", [&](Slot& s) { return s.takeNumber({Number::Kind::Negative}); });
  }
  bool number_unsigned(std::uint64_t v) {
    return scalar("a number", [&](Slot& s) { return s.takeNumber({Number::Kind::Unsigned, v}); });
  }
  bool number_float(number_float_t, const string_t&) {
    return scalar("a number that is not a whole number of 64 bits",
                  [&](Slot& s) { return s.takeNumber({Number::Kind::Other}); });
  }
  bool string(string_t& v) {
    return scalar("a string", [&](Slot& s) { return s.takeString(std::move(v)); });
  }
  bool binary(binary_t&) { return true; }  // not produced by the JSON format

  bool start_object(std::size_t) { return open(false); }
  bool end_object() { return close(); }
  bool start_array(std::size_t) { return open(true); }
  bool end_array() { return close(); }

  bool key(string_t& k) {
    if (skipDepth_ > 0) return true;
    Frame& top = frames_.back();
    top.key = k;
    pending_ = top.container->member(k);
    return true;
  }

  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& e) {
    report_.syntaxOk = false;
    // nlohmann counts the bytes read, the offending one included.
    report_.errorOffset = position > 0 ? position - 1 : 0;
    // Drop nlohmann's "[json.exception.parse_error.101] " tag.
    std::string message = e.what();
    if (const std::size_t tag = message.find("] ");
        message.rfind("[json.exception.", 0) == 0 && tag != std::string::npos) {
      message.erase(0, tag + 2);
    }
    report_.syntaxMessage = std::move(message);
    return false;
  }

 private:
  struct Frame {
    std::unique_ptr<Slot> slot;  // keeps the value's slot alive while its container fills
    std::unique_ptr<Container> container;
    bool isArray = false;
    std::string key;
    std::size_t index = 0;  // of the next element
  };

  // The slot for the value that starts now, or null when it is to be
  // skipped (inside a skipped container, or an unknown key's value).
  Slot* beginValue() {
    if (skipDepth_ > 0) return nullptr;
    if (frames_.empty()) {
      current_.reset();
      return std::exchange(root_, nullptr);
    }
    Frame& top = frames_.back();
    if (top.isArray) {
      ++top.index;
      current_ = top.container->element();
    } else {
      current_ = std::move(pending_);
    }
    return current_.get();
  }

  template <class Take>
  bool scalar(const char* found, Take take) {
    if (Slot* slot = beginValue()) {
      if (!take(*slot)) mismatch(*slot, found);
    }
    return true;
  }

  bool open(bool isArray) {
    Slot* slot = beginValue();
    if (!slot) {
      ++skipDepth_;
      return true;
    }
    std::unique_ptr<Container> container = isArray ? slot->openArray() : slot->openObject();
    if (!container) {
      mismatch(*slot, isArray ? "an array" : "an object");
      ++skipDepth_;
      return true;
    }
    frames_.push_back(Frame{std::move(current_), std::move(container), isArray, {}, 0});
    return true;
  }

  bool close() {
    if (skipDepth_ > 0) {
      --skipDepth_;
    } else {
      frames_.pop_back();
    }
    return true;
  }

  void mismatch(const Slot& slot, const char* found) {
    report_.problems.push_back({place(), std::string("expected ") + slot.expected() + ", found " + found});
  }

  // Where the value being read stands, such as Targets[3].Process[0].ProcessId.
  std::string place() const {
    std::string out;
    for (const Frame& f : frames_) {
      if (f.isArray) {
        out += '[' + std::to_string(f.index - 1) + ']';
      } else {
        if (!out.empty()) out += '.';
        out += f.key;
      }
    }
    return out.empty() ? std::string("(top level)") : out;
  }

  Slot* root_;
  DecodeReport& report_;
  std::vector<Frame> frames_;
  std::unique_ptr<Slot> current_;
  std::unique_ptr<Slot> pending_;
  int skipDepth_ = 0;
};

// Maps an offset in the sanitized text back to the text as given.
std::size_t originalOffset(std::string_view original, std::size_t sanitizedOffset) {
  std::size_t orig = 0, san = 0;
  while (orig < original.size() && san < sanitizedOffset) {
    const utf8::Step step = utf8::decode(original, orig);
    san += step.valid ? step.width : 3;
    orig += step.width;
  }
  return orig;
}

bool hasInvalidUtf8(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    const utf8::Step step = utf8::decode(text, pos);
    if (!step.valid) return true;
    pos += step.width;
  }
  return false;
}

}  // namespace

DecodeReport bindText(std::string_view text, Slot& root) {
  DecodeReport report;
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
    report.syntaxOk = false;
    report.syntaxMessage = "the text begins with a byte-order mark";
    return report;
  }
  // The tokeniser takes a zero byte for the end of the text, which would
  // let anything after one through; JSON has no place for it.
  if (const std::size_t zero = text.find('\0'); zero != std::string_view::npos) {
    report.syntaxOk = false;
    report.errorOffset = zero;
    report.syntaxMessage = "the text holds a zero byte";
    return report;
  }
  // Invalid UTF-8 inside a string reads as U+FFFD, a byte at a time; outside
  // strings the replacement is as much a syntax error as the byte was.
  std::string sanitized;
  std::string_view input = text;
  const bool replaced = hasInvalidUtf8(text);
  if (replaced) {
    sanitized = utf8::sanitize(text);
    input = sanitized;
  }
  Binder binder(root, report);
  nlohmann::json::sax_parse(input.begin(), input.end(), &binder, nlohmann::json::input_format_t::json,
                            /*strict=*/true);
  if (!report.syntaxOk) {
    report.problems.clear();
    if (replaced) report.errorOffset = originalOffset(text, report.errorOffset);
  }
  return report;
}

}  // namespace json

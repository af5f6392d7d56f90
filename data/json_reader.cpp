#include "data/json_reader.h"

// The tokeniser's scan of a string read in place takes sixteen bytes at a
// time where the target has SSE2, as every x86-64 does.
#if defined(__SSE2__) && !defined(RAPIDJSON_SSE2)
#define RAPIDJSON_SSE2
#endif
#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <algorithm>
#include <atomic>
#include <utility>

#include "base/ascii.h"
#include "base/utf8.h"
#include "data/json_rewrite.h"

namespace json {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Walks the tokeniser's events and hands each value to the slot it belongs to.
class Binder {
 public:
  using Ch = char;
  using SizeType = rapidjson::SizeType;

  Binder(Slot& root, DecodeReport& report, const BindOptions& options)
      : root_(&root), report_(report), keptProblems_(options.keptProblems), scratch_(options.dropFaultyElements) {}
  // The containers close innermost first, also after a syntax error: each
  // one finishes the record that its outer one holds.
  ~Binder() {
    while (!frames_.empty()) frames_.pop_back();
  }

  // The events delivered so far. A second reading of the same text hands
  // on nothing until it is past them.
  std::size_t delivered() const { return delivered_; }
  void replay(std::size_t events) { replaying_ = events; }

  bool Null() {
    return seen() || scalar("null", [](Slot& s) { return s.takeNull(); });
  }
  bool Bool(bool v) {
    return seen() || scalar("true or false", [&](Slot& s) { return s.takeBool(v); });
  }
  // Numbers come as their text (kParseNumbersAsStringsFlag), so that no
  // number is too large to read; the other number events never come.
  bool Int(int) { return true; }
  bool Uint(unsigned) { return true; }
  bool Int64(std::int64_t) { return true; }
  bool Uint64(std::uint64_t) { return true; }
  bool Double(double) { return true; }
  bool RawNumber(const char* text, SizeType length, bool) {
    if (seen()) return true;
    const Number n = classify(std::string_view(text, length));
    const char* found = n.kind == Number::Kind::Unsigned   ? "a number"
                        : n.kind == Number::Kind::Negative ? "a negative number"
                                                           : "a number that is not a whole number of 64 bits";
    return scalar(found, [&](Slot& s) { return s.takeNumber(n); });
  }
  bool String(const char* text, SizeType length, bool) {
    return seen() || scalar("a string", [&](Slot& s) { return s.takeString(std::string(text, length)); });
  }

  bool StartObject() { return seen() || open(false); }
  bool EndObject(SizeType) { return seen() || close(); }
  bool StartArray() { return seen() || open(true); }
  bool EndArray(SizeType) { return seen() || close(); }

  bool Key(const char* text, SizeType length, bool) {
    if (seen() || skipDepth_ > 0) return true;
    Frame& top = frames_.back();
    top.key.assign(text, length);
    // A later member of the same name takes the place of the earlier one's
    // value; a value of the wrong type stays a problem all the same, as the
    // text was not what its reader asked for.
    pending_ = top.container->member(top.key);
    return true;
  }

 private:
  // Whether a first reading delivered this event already; counts it if not.
  bool seen() {
    if (replaying_ > 0) return --replaying_, true;
    return ++delivered_, false;
  }

  // A number's kind from its text, which the tokeniser has checked.
  static Number classify(std::string_view text) {
    if (text.find_first_of(".eE") != std::string_view::npos) return {Number::Kind::Other};
    const bool negative = text.front() == '-';
    if (negative) text.remove_prefix(1);
    std::uint64_t value = 0;
    for (const char c : text) {
      const unsigned digit = static_cast<unsigned>(c - '0');
      if (value > (UINT64_MAX - digit) / 10) return {Number::Kind::Other};
      value = value * 10 + digit;
    }
    if (negative) return {value <= (1ull << 63) ? Number::Kind::Negative : Number::Kind::Other};
    return {Number::Kind::Unsigned, value};
  }

  struct Frame {
    std::unique_ptr<Slot> slot;  // keeps the value's slot alive while its container fills
    std::unique_ptr<Container> container;
    bool isArray = false;
    std::string key;
    std::size_t index = 0;  // of the next element
    // Problems inside the value, listed or only counted.
    std::size_t problems = 0;
    std::size_t elementStart = 0;  // problems before the element being read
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
      top.elementStart = top.problems;
      current_ = top.container->element();
    } else {
      current_ = std::move(pending_);
    }
    return current_.get();
  }

  // A value has ended where the innermost container reads.
  void valueEnd() {
    if (frames_.empty()) return;
    Frame& top = frames_.back();
    if (top.isArray) top.container->elementEnd(top.problems - top.elementStart);
  }

  template <class Take>
  bool scalar(const char* found, Take take) {
    if (skipDepth_ > 0) return true;
    if (Slot* slot = beginValue()) {
      if (!take(*slot)) mismatch(*slot, found);
    }
    valueEnd();
    return true;
  }

  bool open(bool isArray) {
    Slot* slot = beginValue();
    if (!slot) {
      ++skipDepth_;
      return true;
    }
    std::unique_ptr<Container> container = isArray ? slot->openArray(scratch_) : slot->openObject(scratch_);
    if (!container) {
      mismatch(*slot, isArray ? "an array" : "an object");
      ++skipDepth_;
      return true;
    }
    Frame frame;
    frame.slot = std::move(current_);
    frame.container = std::move(container);
    frame.isArray = isArray;
    frames_.push_back(std::move(frame));
    return true;
  }

  bool close() {
    if (skipDepth_ > 0) {
      if (--skipDepth_ > 0) return true;
    } else {
      // Its problems were counted in the outer frames as they came.
      frames_.pop_back();
    }
    valueEnd();
    return true;
  }

  void mismatch(const Slot& slot, const char* found) {
    for (Frame& f : frames_) ++f.problems;
    if (report_.problems.size() >= keptProblems_) {
      ++report_.omitted;
      return;
    }
    std::vector<PathStep> path = pathHere();
    std::string text = place(path);
    report_.problems.push_back(
        {std::move(path), std::move(text), std::string("expected ") + slot.expected() + ", found " + found});
  }

  // Where the value being read stands.
  std::vector<PathStep> pathHere() const {
    std::vector<PathStep> path;
    for (const Frame& f : frames_) {
      path.push_back(f.isArray ? PathStep{{}, f.index - 1} : PathStep{f.key, std::nullopt});
    }
    return path;
  }
  // Such as Targets[3].Process[0].ProcessId.
  static std::string place(const std::vector<PathStep>& path) {
    std::string out;
    for (const PathStep& step : path) {
      if (step.index) {
        out += '[' + std::to_string(*step.index) + ']';
      } else {
        if (!out.empty()) out += '.';
        out += step.key;
      }
    }
    return out.empty() ? std::string("(top level)") : out;
  }

  Slot* root_;
  DecodeReport& report_;
  std::size_t keptProblems_;
  Scratch scratch_;  // before the frames, whose lists give their vectors back to it
  std::vector<Frame> frames_;
  std::unique_ptr<Slot> current_;
  std::unique_ptr<Slot> pending_;
  int skipDepth_ = 0;
  std::size_t delivered_ = 0;
  std::size_t replaying_ = 0;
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

// Where the escape at a backslash fails: the byte after it when that names
// no escape, or the first of a \u escape's four that is no hex digit.
std::size_t escapeFailure(std::string_view t, std::size_t backslash) {
  const std::size_t named = backslash + 1;
  if (named >= t.size() || t[named] != 'u') return named;
  std::size_t k = named + 1;
  while (k < named + 5 && k < t.size() && isHexDigit(t[k])) ++k;
  return k;
}

// The place an error is told at when a token stands where none of its kind
// may: the token's last byte, or the byte where it fails to be a token. So
// the offset names the token as a whole, whatever its length.
std::size_t tokenEnd(std::string_view t, std::size_t at) {
  if (at >= t.size()) return at;
  const char c = t[at];
  if (c == '"') {
    for (std::size_t i = at + 1; i < t.size(); ++i) {
      const auto b = static_cast<unsigned char>(t[i]);
      if (b == '"' || b < 0x20) return i;
      if (b != '\\') continue;
      if (i + 1 < t.size() && std::string_view("\"\\/bfnrt").find(t[i + 1]) != std::string_view::npos) {
        ++i;
        continue;
      }
      const std::size_t failed = escapeFailure(t, i);
      if (failed < i + 6) return failed;
      i += 5;  // a whole \uXXXX
    }
    return t.size();
  }
  for (const std::string_view literal :
       {std::string_view("true"), std::string_view("false"), std::string_view("null")}) {
    if (c != literal.front()) continue;
    for (std::size_t k = 1; k < literal.size(); ++k) {
      if (at + k >= t.size() || t[at + k] != literal[k]) return at + k;
    }
    return at + literal.size() - 1;
  }
  if (c != '-' && !isAsciiDigit(c)) return at;
  const NumberExtent number = numberExtent(t, at);
  return number.complete ? number.end - 1 : number.end;
}

// The tokeniser tells an unexpected token at its first byte and a bad escape
// at its backslash; the offsets reported name the token's last byte and the
// escape's first wrong one. Those are the places that the program told
// before this tokeniser took over: `zobrin-catalog check` prints them, and
// people who keep a catalogue by hand, and their scripts, go by them, so
// they stay where they were.
std::size_t errorPlace(std::string_view t, const rapidjson::ParseResult& result) {
  // A text that opens with a byte-order mark's first byte (and is no mark,
  // which is refused before) is told where it stops being one.
  if (result.Offset() == 0 && !t.empty() && t[0] == '\xEF') return t.size() > 1 && t[1] == '\xBB' ? 2 : 1;
  switch (result.Code()) {
    case rapidjson::kParseErrorDocumentRootNotSingular:
    case rapidjson::kParseErrorObjectMissName:
    case rapidjson::kParseErrorObjectMissColon:
    case rapidjson::kParseErrorObjectMissCommaOrCurlyBracket:
    case rapidjson::kParseErrorArrayMissCommaOrSquareBracket:
      return tokenEnd(t, result.Offset());
    case rapidjson::kParseErrorStringEscapeInvalid:  // also told of a control character, at itself
    case rapidjson::kParseErrorStringUnicodeEscapeInvalidHex:
      return result.Offset() < t.size() && t[result.Offset()] == '\\' ? escapeFailure(t, result.Offset())
                                                                      : result.Offset();
    default:
      return result.Offset();
  }
}

std::atomic<std::size_t> inPlaceLimit{kInPlaceLimit};

template <unsigned Flags, class Stream>
rapidjson::ParseResult parse(Stream& stream, Binder& binder) {
  rapidjson::Reader reader;
  // Iterative: deep nesting costs heap, not stack.
  return reader.Parse<Flags | rapidjson::kParseIterativeFlag | rapidjson::kParseNumbersAsStringsFlag>(stream, binder);
}

rapidjson::ParseResult tokenise(std::string_view text, Binder& binder) {
  if (text.size() <= inPlaceLimit.load(std::memory_order_relaxed)) {
    // The copy ends in zero bytes: the tokeniser stops at the first, and
    // its scan reads on to the next multiple of sixteen.
    std::string work;
    work.reserve(text.size() + 32);
    work.append(text).append(32 - text.size() % 16, '\0');
    rapidjson::InsituStringStream stream(work.data());
    return parse<rapidjson::kParseInsituFlag>(stream, binder);
  }
  rapidjson::MemoryStream stream(text.data(), text.size());
  return parse<0>(stream, binder);
}

}  // namespace

std::size_t setInPlaceLimit(std::size_t bytes) { return inPlaceLimit.exchange(bytes); }

DecodeReport bindText(std::string_view text, Slot& root, const BindOptions& options) {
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
  // The text is copied only where it must change. Invalid UTF-8 inside a
  // string reads as U+FFFD, a byte at a time; outside strings the
  // replacement is as much a syntax error as the byte was.
  std::string rewritten;
  bool copied = false;
  const bool sanitized = !utf8::isValid(text);
  if (sanitized) rewritten = utf8::sanitize(text), copied = true;
  const auto own = [&]() -> std::string& {
    if (!copied) rewritten.assign(text), copied = true;
    return rewritten;
  };
  if (hasLoneSurrogate(copied ? std::string_view(rewritten) : text)) replaceLoneSurrogates(own());

  Binder binder(root, report, options);
  rapidjson::ParseResult result = tokenise(copied ? std::string_view(rewritten) : text, binder);
  if (result.Code() == rapidjson::kParseErrorNumberTooBig) {
    // Rare enough to read twice: once the numbers are rewritten, the
    // events up to the failed number come again and are passed over.
    rewriteOversizedNumbers(own());
    binder.replay(binder.delivered());
    result = tokenise(rewritten, binder);
  }
  if (result.IsError()) {
    report.syntaxOk = false;
    report.problems.clear();
    report.omitted = 0;
    const std::size_t place = errorPlace(copied ? std::string_view(rewritten) : text, result);
    report.errorOffset = sanitized ? originalOffset(text, place) : place;
    report.syntaxMessage = rapidjson::GetParseError_En(result.Code());
  }
  return report;
}

}  // namespace json

#include "data/site_names.h"

#include <memory>

#include "data/json_reader.h"

namespace {

class NameSlot final : public json::Slot {
 public:
  explicit NameSlot(std::vector<std::string>& names) : names_(names) {}
  const char* expected() const override { return "a string"; }
  bool takeNull() override { return false; }
  bool takeString(std::string&& v) override { return names_.push_back(std::move(v)), true; }

 private:
  std::vector<std::string>& names_;
};

class NameList final : public json::Container {
 public:
  explicit NameList(std::vector<std::string>& names) : names_(names) {}
  std::unique_ptr<json::Slot> element() override { return std::make_unique<NameSlot>(names_); }

 private:
  std::vector<std::string>& names_;
};

class NamesSlot final : public json::Slot {
 public:
  explicit NamesSlot(std::vector<std::string>& names) : names_(names) {}
  const char* expected() const override { return "an array of strings"; }
  std::unique_ptr<json::Container> openArray(json::Scratch&) override { return std::make_unique<NameList>(names_); }

 private:
  std::vector<std::string>& names_;
};

}  // namespace

std::optional<std::vector<std::string>> decodeSiteNames(std::string_view text) {
  std::vector<std::string> names;
  NamesSlot slot(names);
  if (!json::bindText(text, slot).clean()) return std::nullopt;
  return names;
}

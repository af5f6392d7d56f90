/*
 * Builds, decodes and encodes the zobrinConfig settings record through the json helpers.
 * loadConfig decodes the settings file leniently onto the built-in defaults, and
 * decodeConfigStrict starts from allOffConfig instead. Both decoders pass FavoriteSites through
 * keptFavoriteSites. namesFavoriteSites only notes whether the top object has that key.
 */
#include "data/config.h"

#include <algorithm>
#include <memory>
#include <type_traits>

#include "data/file_system.h"
#include "data/json_writer.h"

zobrinConfig allOffConfig() {
  zobrinConfig c;
  zobrinConfig::fields(c, [](const char*, auto& field) {
    // Only bool members are set, so ReleaseAfterMinutes (a json::Bounded) keeps its default and
    // FavoriteSites stays empty.
    if constexpr (std::is_same_v<std::remove_reference_t<decltype(field)>, bool>) field = false;
  });
  return c;
}

std::vector<std::string> keptFavoriteSites(std::vector<std::string> names) {
  std::vector<std::string> kept;
  for (std::string& name : names) {
    // The cap counts kept names, not input ones. With 25 distinct names the first 20 stay, and
    // ["a","b","a"] gives ["a","b"].
    if (kept.size() == kMostFavoriteSites) break;
    if (std::find(kept.begin(), kept.end(), name) == kept.end()) kept.push_back(std::move(name));
  }
  return kept;
}

namespace {

// Finds the member's key in the text's top object and takes nothing.
class MemberSeen final : public json::Container {
 public:
  explicit MemberSeen(bool& seen) : seen_(seen) {}
  std::unique_ptr<json::Slot> member(std::string_view key) override {
    if (equalsIgnoringAsciiCase(key, "FavoriteSites")) seen_ = true;
    return nullptr;
  }

 private:
  bool& seen_;
};

class MemberSeenRoot final : public json::Slot {
 public:
  explicit MemberSeenRoot(bool& seen) : seen_(seen) {}
  const char* expected() const override { return "an object"; }
  std::unique_ptr<json::Container> openObject(json::Scratch&) override { return std::make_unique<MemberSeen>(seen_); }

 private:
  bool& seen_;
};

}  // namespace

bool namesFavoriteSites(std::string_view text) {
  bool seen = false;
  MemberSeenRoot root(seen);
  const json::DecodeReport report = json::bindText(text, root);
  // A key seen before a later syntax error still gives false.
  return report.syntaxOk && seen;
}

zobrinConfig decodeConfigLenient(std::string_view text) {
  zobrinConfig config;
  json::decodeRecord(text, config);
  config.FavoriteSites = keptFavoriteSites(std::move(config.FavoriteSites));
  return config;
}

StrictConfig decodeConfigStrict(std::string_view text) {
  StrictConfig decoded = json::decodeStrict(text, allOffConfig());
  decoded.value.FavoriteSites = keptFavoriteSites(std::move(decoded.value.FavoriteSites));
  return decoded;
}

std::string encodeConfig(const zobrinConfig& config) { return json::encode(config); }

zobrinConfig loadConfig(FileSystem& fs) {
  const std::optional<std::string> text = fs.readFile(kConfigFileName);
  // With no readable file, every field keeps its declared default, so the probe flags are on.
  if (!text) return zobrinConfig{};
  return decodeConfigLenient(*text);
}

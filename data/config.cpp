#include "data/config.h"

#include <type_traits>

#include "data/file_system.h"
#include "data/json_writer.h"

zobrinConfig allOffConfig() {
  zobrinConfig c;
  zobrinConfig::fields(c, [](const char*, auto& field) {
    if constexpr (std::is_same_v<std::remove_reference_t<decltype(field)>, bool>) field = false;
  });
  return c;
}

zobrinConfig decodeConfigLenient(std::string_view text) {
  zobrinConfig config;
  json::decodeRecord(text, config);
  return config;
}

StrictConfig decodeConfigStrict(std::string_view text) { return json::decodeStrict(text, allOffConfig()); }

std::string encodeConfig(const zobrinConfig& config) { return json::encode(config); }

zobrinConfig loadConfig(FileSystem& fs) {
  const std::optional<std::string> text = fs.readFile(kConfigFileName);
  if (!text) return zobrinConfig{};
  return decodeConfigLenient(*text);
}

#include "data/config.h"

#include "data/file_system.h"
#include "data/json_writer.h"

zobrinConfig allOffConfig() {
  zobrinConfig c;
  zobrinConfig::fields(c, [](const char*, bool& f) { f = false; });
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

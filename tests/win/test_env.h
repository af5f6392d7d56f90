#pragma once

// Paths that the test command hands over in the environment, as Windows
// paths (Z:/build/... becomes Z:\build\...).

#include <algorithm>
#include <cstdlib>
#include <string>

inline std::string windowsPath(const char* variable) {
  const char* value = std::getenv(variable);
  std::string path = value ? value : "";
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

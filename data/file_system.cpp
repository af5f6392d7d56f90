/*
 * Splits a path at its last '/' or '\\', with either one counted. For example, "a/b\\c.txt" gives
 * "c.txt" and "a/b", and a path with neither gives itself and "".
 */
#include "data/file_system.h"

namespace {

std::size_t lastSeparator(std::string_view path) { return path.find_last_of("/\\"); }

}  // namespace

std::string lastPathElement(std::string_view path) {
  const std::size_t sep = lastSeparator(path);
  return std::string(sep == std::string_view::npos ? path : path.substr(sep + 1));
}

std::string directoryPart(std::string_view path) {
  const std::size_t sep = lastSeparator(path);
  return sep == std::string_view::npos ? std::string() : std::string(path.substr(0, sep));
}

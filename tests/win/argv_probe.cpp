// Prints the arguments that it received, as Windows programs split them,
// as one JSON list on its standard output.
#include "tests/win/argv_json.h"

int wmain() {
  const std::optional<std::vector<std::string>> args = receivedArguments();
  if (!args) return 2;
  const std::string out = argumentsAsJson(*args);
  DWORD written = 0;
  ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), out.data(), static_cast<DWORD>(out.size()), &written, nullptr);
  return 0;
}

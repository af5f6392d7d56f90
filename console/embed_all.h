#pragma once

#include <string_view>

// The files that the executable carries in its data.
namespace embedded {

std::string_view defaultConfig();     // config.json
std::string_view defaultCatalogue();  // zobrin.json
std::string_view icon();              // zobrin.png
std::string_view eventLibrary();      // ProcessEvent64.dll (the Windows build only; empty elsewhere)

}  // namespace embedded

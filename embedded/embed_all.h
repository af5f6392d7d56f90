#pragma once

#include <string_view>

// The files that the executable carries in its data.
namespace embedded {

std::string_view defaultConfig();     // config.json
std::string_view defaultCatalogue();  // zobrin.json
std::string_view icon();              // zobrin.png
std::string_view eventLibrary();      // ProcessEvent64.dll (the Windows build only; empty elsewhere)

// The administration page and the web libraries it loads.
std::string_view indexPage();     // index.html
std::string_view jquery();        // jQuery 1.12.4, dist/jquery.js
std::string_view spectre();       // Spectre.css 0.5.8, dist/spectre.min.css
std::string_view spectreExp();    // dist/spectre-exp.min.css
std::string_view spectreIcons();  // dist/spectre-icons.min.css

// The user's guide, one self-contained HTML file (docs/사용법.md rendered).
std::string_view guide();

}  // namespace embedded

#pragma once

#include <string>
#include <string_view>

// Text for an XML document, as element content or an attribute's value:
// the markup characters as entities, and what XML 1.0 cannot hold (control
// characters, broken UTF-8) left out or replaced, so that the document
// always loads.
std::string xmlText(std::string_view text);

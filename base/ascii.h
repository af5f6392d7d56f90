#pragma once

// Letter case for the names of the protocols and formats the program reads:
// only A-Z and a-z are letters here, whatever the locale, and every other
// byte (UTF-8 text among them) stays as it is.

#include <string>
#include <string_view>

constexpr char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string asciiLower(std::string_view text);

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b);

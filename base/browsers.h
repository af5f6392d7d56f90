#pragma once

// The browsers that the program watches, by their executables' file names:
// the event library's queries and the window scan both take them from here.

#include <array>
#include <string_view>

inline constexpr std::array<std::string_view, 5> kBrowserExecutables{"chrome.exe", "firefox.exe", "iexplore.exe",
                                                                     "whale.exe", "msedge.exe"};

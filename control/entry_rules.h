#pragma once

// What a person may add to the catalogue, by the page's new-site form or by
// an import: an entry shows what it runs, and runs only programs.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/records.h"

// The first character of the text that hides or reorders what is shown: a
// bidirectional control (U+202A to U+202E, U+2066 to U+2069, U+200E,
// U+200F), a zero-width character (U+200B to U+200D, U+2060, U+FEFF), or
// another control character (C0, DEL, C1); with what kind of character it
// is, for people. Nothing when the text has none.
struct HiddenCharacter {
  char32_t codePoint;
  const char* kind;
};
std::optional<HiddenCharacter> findHiddenCharacter(std::string_view text);

// The program file that a process item's command line runs, as the line
// names it (a line from another computer: its file need not be here), or
// empty when the line is empty or names no program.
std::string programFileOf(std::string_view commandLine);

// True unless the file lies below C:\Program Files, C:\Program Files (x86)
// or C:\Windows\System32 (letter case aside), the folders that only an
// administrator can change: a file anywhere else, a bare name looked for
// along the search path, or a path that climbs with "..".
bool isOutsideProtectedFolders(std::string_view file);

// Why the entry is not taken, for people; nothing when it may be added. The
// site name, every item's name and every command line and service path may
// hold no hidden character, the address is empty or one that
// siteUrlProblem takes, and each process item's command line is empty or
// runs an .exe.
std::optional<std::string> entryRefusal(const oneTarget& entry);

/*
 * Checks what a new catalogue entry may hold before it is added. findHiddenCharacter walks the
 * text one UTF-8 code point at a time and stops at the first bidirectional, zero-width or control
 * character. hiddenIn turns such a find into a message that names the field and the code point.
 * entryRefusal checks the site name, then the address, then each process item's name and command
 * line, and then both service lists, returning the first refusal it meets.
 * isOutsideProtectedFolders normalises a path and tests it against three fixed folders.
 */
#include "control/entry_rules.h"

#include <array>
#include <cstdio>

#include "base/ascii.h"
#include "base/utf8.h"
#include "control/command_line.h"
#include "data/site_url.h"

std::optional<HiddenCharacter> findHiddenCharacter(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    const utf8::Step step = utf8::decode(text, pos);
    pos += step.width;
    const char32_t c = step.codePoint;
    if ((c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x200E || c == 0x200F) {
      return HiddenCharacter{c, "방향 제어 문자"};
    }
    if ((c >= 0x200B && c <= 0x200D) || c == 0x2060 || c == 0xFEFF) return HiddenCharacter{c, "폭 없는 문자"};
    // Tab, carriage return and line feed lie below 0x20 as well, so a text of several lines is
    // refused here.
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return HiddenCharacter{c, "제어 문자"};
  }
  return std::nullopt;
}

// Only a line read without any problem gives its program. An empty line, or one with an unclosed
// quote, gives an empty string.
std::string programFileOf(std::string_view commandLine) {
  const StoredCommand command = readCommandLine(commandLine);
  return command.problem == StoredCommand::Problem::none ? command.program : std::string();
}

namespace {

bool isSlash(char c) { return c == '\\' || c == '/'; }

}  // namespace

bool isOutsideProtectedFolders(std::string_view file) {
  static constexpr std::array<std::string_view, 3> kFolders = {"c:\\program files\\", "c:\\program files (x86)\\",
                                                               "c:\\windows\\system32\\"};
  std::string path;
  path.reserve(file.size());
  // Lower-cases ASCII letters and turns each '/' into '\', so "C:/Program Files/x.exe" compares as
  // "c:\program files\x.exe".
  for (const char c : file) path.push_back(isSlash(c) ? '\\' : asciiLower(c));
  // A "." or ".." part, or an empty one, can lead anywhere.
  for (std::size_t start = 3; start <= path.size();) {
    // Starting at 3 skips a drive prefix such as "c:\". Because start may equal path.size(), a
    // trailing backslash yields an empty last part, so the path counts as outside.
    std::size_t end = path.find('\\', start);
    if (end == std::string::npos) end = path.size();
    const std::string_view part = std::string_view(path).substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return true;
    start = end + 1;
  }
  for (const std::string_view folder : kFolders) {
    // The path must be longer than the folder, so a file name must follow it. A bare "x.exe"
    // matches no folder and counts as outside.
    if (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0) return false;
  }
  return true;
}

namespace {

std::string codePointText(char32_t c) {
  char text[16];
  // At least four hex digits are written, so a tab shows as U+0009 and a zero-width space as
  // U+200B.
  std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(c));
  return text;
}

// Why the text cannot be taken, naming where it is.
std::optional<std::string> hiddenIn(std::string_view what, std::string_view text) {
  const std::optional<HiddenCharacter> found = findHiddenCharacter(text);
  if (!found) return std::nullopt;
  return std::string(what) + "에 " + found->kind + "(" + codePointText(found->codePoint) +
         ")가 있습니다. 보이는 것과 다르게 읽히거나 실행될 수 있어 받지 않습니다.";
}

template <class Item>
std::optional<std::string> serviceRefusal(const std::optional<std::vector<Item>>& list, std::string_view kind) {
  // For each service, its name is checked first and then its path, and the kind of service is
  // named in the message.
  for (const Item& item : listItems(list)) {
    if (auto r = hiddenIn(std::string(kind) + " 이름", item.Name)) return r;
    if (auto r = hiddenIn(std::string(kind) + " " + item.Name + "의 경로", item.PathName)) return r;
  }
  return std::nullopt;
}

}  // namespace

// The checks run in a fixed order, and only the first refusal is returned.
std::optional<std::string> entryRefusal(const oneTarget& entry) {
  if (auto r = hiddenIn("사이트 이름", entry.SiteName)) return r;
  if (auto r = siteUrlProblem(entry.SiteUrl)) return r;
  for (const Win32_Process& p : listItems(entry.Process)) {
    if (auto r = hiddenIn("프로그램 이름", p.Name)) return r;
    if (auto r = hiddenIn("프로그램 " + p.Name + "의 명령줄", p.CommandLine)) return r;
    const StoredCommand command = readCommandLine(p.CommandLine);
    using Problem = StoredCommand::Problem;
    // An empty command line is accepted. Any other problem refuses the entry, with the problem's
    // text.
    if (command.problem == Problem::none || command.problem == Problem::empty) continue;
    return "프로그램 " + p.Name + ": " + commandProblemText(command.problem) +
           ". 실행 파일(.exe)만 프로그램으로 등록할 수 있습니다.";
  }
  if (auto r = serviceRefusal(entry.Service, "정지가능 서비스")) return r;
  if (auto r = serviceRefusal(entry.NsService, "정지불가 서비스")) return r;
  return std::nullopt;
}

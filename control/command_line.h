#pragma once

// Command lines as Windows programs read them: reading a stored command line
// as program and arguments, writing argument lists by the standard quoting
// rules, handing a literal through cmd.exe, and finding the program file.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One item of an argument list. Ordinary items are quoted by the standard
// rules; a verbatim item is already written for its reader and goes into
// the command line as it stands.
struct CommandArgument {
  CommandArgument(std::string value) : text(std::move(value)) {}
  CommandArgument(const char* value) : text(value) {}
  static CommandArgument verbatim(std::string written) {
    CommandArgument a(std::move(written));
    a.isVerbatim = true;
    return a;
  }
  bool operator==(const CommandArgument&) const = default;

  std::string text;
  bool isVerbatim = false;
};
using CommandArguments = std::vector<CommandArgument>;

// A stored command line (a process's CommandLine, an UninstallString) read
// as Windows starts it when it is given the line alone.
struct StoredCommand {
  enum class Problem {
    none,
    empty,          // nothing but blanks
    unclosedQuote,  // a quoted program without its closing quote
    noProgram,      // no leading part names an .exe (a .bat, a .cmd, no extension)
    notExe,         // the quoted program is no .exe
    notFound,       // parts end in .exe, but none names an existing file
  };
  // The program file as the line names it, without quotes; with a problem,
  // what could be read of it (the quoted path, or the first part ending in
  // .exe), else empty.
  std::string program;
  // The rest of the line after the program and the blanks that follow it,
  // exactly as stored: handed over as it stands, it gives the program the
  // arguments that the stored line gives it.
  std::string arguments;
  Problem problem = Problem::none;
  bool operator==(const StoredCommand&) const = default;
};

// The program is a path in double quotes up to the closing quote; otherwise
// the shortest leading part that ends in ".exe" (letter case ignored),
// followed by a blank, a tab or the end, that `isFile` accepts; without
// `isFile`, the shortest such part (a line from another computer, whose
// files are not here). A quoted program must end in ".exe" too.
StoredCommand readCommandLine(std::string_view line, const std::function<bool(const std::string&)>& isFile = {});

// The reason for a problem, as the activity and the page show it.
std::string commandProblemText(StoredCommand::Problem problem);

// True when the path names a folder: a drive (C:\...) or a network share
// (\\server\...). A bare name would be looked for along the search path.
bool hasFolder(std::string_view path);

// One item written so that CommandLineToArgvW reads it back unchanged.
std::string quoteArgument(std::string_view item);

// The program and its arguments as one command line, separated by blanks.
std::string buildCommandLine(std::string_view program, const CommandArguments& args);

// cmd.exe's arguments for running `words... literal tail...`, with `literal`
// reaching the tool as exactly one argument, whatever characters it holds:
// no part of it is read as a further command, a redirection or a variable.
// The words and the tail are the program's own; the first word, the tool,
// may be a path with blanks. Nothing when the literal holds a line end or a
// zero character, which cmd.exe cannot carry.
std::optional<CommandArguments> interpreterCommand(const std::vector<std::string>& words, std::string_view literal,
                                                   const std::vector<std::string>& tail = {});

// Finds the file that starting `name` runs: a name with a path is taken as
// it stands when it has an extension and is a file, else with each of the
// PATHEXT extensions in turn; a bare name is looked for that way in each
// folder of the search path. Nothing when no file is found.
std::optional<std::string> findProgram(std::string_view name, std::string_view searchPath, std::string_view pathExt,
                                       const std::function<bool(const std::string&)>& isFile);

#include "control/command_line.h"

#include <algorithm>

#include "base/ascii.h"

namespace {

bool isSeparator(char c) { return c == '\\' || c == '/'; }

bool hasDrivePrefix(std::string_view s) { return s.size() >= 2 && isAsciiLetter(s[0]) && s[1] == ':'; }

std::vector<std::string> splitList(std::string_view list) {
  std::vector<std::string> items;
  std::size_t start = 0;
  while (start <= list.size()) {
    std::size_t end = list.find(';', start);
    if (end == std::string_view::npos) end = list.size();
    std::string item(list.substr(start, end - start));
    // A folder of the search path may stand in quotes.
    item.erase(std::remove(item.begin(), item.end(), '"'), item.end());
    if (!item.empty()) items.push_back(std::move(item));
    start = end + 1;
  }
  return items;
}

bool hasExtension(std::string_view path) {
  const std::size_t dot = path.rfind('.');
  if (dot == std::string_view::npos) return false;
  return std::none_of(path.begin() + dot, path.end(), isSeparator);
}

std::optional<std::string> findExecutable(const std::string& path, const std::vector<std::string>& exts,
                                          const std::function<bool(const std::string&)>& isFile) {
  if (hasExtension(path) && isFile(path)) return path;
  for (const std::string& ext : exts) {
    if (isFile(path + ext)) return path + ext;
  }
  return std::nullopt;
}

}  // namespace

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

bool endsInExe(std::string_view part) {
  return part.size() >= 4 && equalsIgnoringAsciiCase(part.substr(part.size() - 4), ".exe");
}

std::string_view withoutLeadingBlanks(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && isBlank(text[i])) ++i;
  return text.substr(i);
}

}  // namespace

StoredCommand readCommandLine(std::string_view line, const std::function<bool(const std::string&)>& isFile) {
  using Problem = StoredCommand::Problem;
  line = withoutLeadingBlanks(line);
  if (line.empty()) return {"", "", Problem::empty};

  if (line.front() == '"') {
    const std::size_t close = line.find('"', 1);
    if (close == std::string_view::npos) return {std::string(line.substr(1)), "", Problem::unclosedQuote};
    std::string program(line.substr(1, close - 1));
    // Windows' readers end the program at its closing quote: what follows
    // it, even unparted, is the first argument.
    std::string arguments(withoutLeadingBlanks(line.substr(close + 1)));
    if (!endsInExe(program)) return {std::move(program), std::move(arguments), Problem::notExe};
    if (isFile && !isFile(program)) return {std::move(program), std::move(arguments), Problem::notFound};
    return {std::move(program), std::move(arguments), Problem::none};
  }

  std::optional<std::size_t> firstExe;
  for (std::size_t end = 1; end <= line.size(); ++end) {
    if (end < line.size() && !isBlank(line[end])) continue;
    const std::string_view part = line.substr(0, end);
    if (!endsInExe(part)) continue;
    if (!firstExe) firstExe = end;
    if (isFile && !isFile(std::string(part))) continue;
    return {std::string(part), std::string(withoutLeadingBlanks(line.substr(end))), Problem::none};
  }
  if (!firstExe) return {"", "", Problem::noProgram};
  return {std::string(line.substr(0, *firstExe)), std::string(withoutLeadingBlanks(line.substr(*firstExe))),
          Problem::notFound};
}

std::string commandProblemText(StoredCommand::Problem problem) {
  using Problem = StoredCommand::Problem;
  switch (problem) {
    case Problem::none:
      return "";
    case Problem::empty:
      return "명령줄이 비어 있습니다";
    case Problem::unclosedQuote:
      return "프로그램 경로의 닫는 따옴표가 없습니다";
    case Problem::noProgram:
      return "명령줄에 실행 파일(.exe)이 없습니다";
    case Problem::notExe:
      return "프로그램이 실행 파일(.exe)이 아닙니다";
    case Problem::notFound:
      return "실행 파일을 찾을 수 없습니다";
  }
  return "";
}

bool hasFolder(std::string_view path) {
  if (path.size() >= 3 && hasDrivePrefix(path) && isSeparator(path[2])) return true;
  return path.size() >= 3 && isSeparator(path[0]) && isSeparator(path[1]);
}

std::string quoteArgument(std::string_view item) {
  if (item.empty()) return "\"\"";
  if (item.find_first_of(" \t\"") == std::string_view::npos) return std::string(item);

  const bool enclose = item.find_first_of(" \t") != std::string_view::npos;
  std::string out;
  if (enclose) out += '"';
  std::size_t backslashes = 0;
  for (char c : item) {
    if (c == '\\') {
      ++backslashes;
    } else {
      // Backslashes count double only directly before a quote.
      if (c == '"') out.append(backslashes + 1, '\\');
      backslashes = 0;
    }
    out += c;
  }
  if (enclose) {
    out.append(backslashes, '\\');
    out += '"';
  }
  return out;
}

std::string buildCommandLine(std::string_view program, const CommandArguments& args) {
  std::string line = quoteArgument(program);
  for (const CommandArgument& a : args) {
    line += ' ';
    line += a.isVerbatim ? a.text : quoteArgument(a.text);
  }
  return line;
}

namespace {

// The literal written for the tool's argument reader (the standard rules),
// with two differences that keep cmd.exe from expanding variables in it:
// every percent sign stands outside quotes, and directly after it comes an
// empty pair of quotes, which the reader drops but which no variable name
// can begin with.
std::string quoteAvoidingVariables(std::string_view literal) {
  if (literal.empty()) return "\"\"";
  std::string out;
  bool quoted = false;
  std::size_t backslashes = 0;  // written just now, before the next character
  bool afterBreaker = false;    // the output ends in a percent sign's empty pair
  const auto writeQuote = [&](bool literalQuote) {
    // Backslashes before a quote are read in pairs.
    out.append(backslashes + (literalQuote ? 1 : 0), '\\');
    out += '"';
    backslashes = 0;
  };
  for (char c : literal) {
    if (c == '\\') {
      out += c;
      ++backslashes;
      afterBreaker = false;
      continue;
    }
    if (c == '"') {
      writeQuote(true);
      afterBreaker = false;
      continue;
    }
    if (c == '%') {
      if (quoted) writeQuote(false);
      quoted = false;
      out += "%\"\"";
      backslashes = 0;
      afterBreaker = true;
      continue;
    }
    if ((c == ' ' || c == '\t') && !quoted) {
      // Three quotes in a row are read differently by different runtimes;
      // the breaker's second quote opens the quoted text instead.
      if (afterBreaker) {
        out.pop_back();
      } else {
        writeQuote(false);
      }
      quoted = true;
    }
    out += c;
    backslashes = 0;
    afterBreaker = false;
  }
  if (quoted) writeQuote(false);
  return out;
}

}  // namespace

namespace {

// Gives each of cmd.exe's special characters outside quoted text a caret.
// cmd.exe reads every quote as a switch in and out of quoted text, where
// they are plain.
std::string caretEscaped(std::string_view written) {
  std::string escaped;
  bool quoted = false;
  for (char c : written) {
    if (c == '"') quoted = !quoted;
    if (!quoted && std::string_view("()^<>&|").find(c) != std::string_view::npos) escaped += '^';
    escaped += c;
  }
  return escaped;
}

}  // namespace

std::optional<CommandArguments> interpreterCommand(const std::vector<std::string>& words, std::string_view literal,
                                                   const std::vector<std::string>& tail) {
  if (literal.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos) return std::nullopt;

  // The words are the program's own (a tool's path, its switches): written
  // by the standard rules, with carets for what cmd.exe would read as a
  // further command. Delayed expansion is switched off, so an exclamation
  // mark is plain, and /D keeps the AutoRun commands of the registry from
  // running first.
  std::string written;
  const auto addWord = [&written](std::string_view text) {
    if (!written.empty()) written += ' ';
    written += text;
  };
  for (const std::string& w : words) addWord(quoteArgument(w));
  addWord(quoteAvoidingVariables(literal));
  for (const std::string& w : tail) addWord(quoteArgument(w));
  // In one pass: a quote in the literal changes how cmd.exe reads the rest.
  std::string command = caretEscaped(written);

  CommandArguments args{"/D", "/V:OFF"};
  if (command.front() == '"') {
    // A quoted program (its path holds a blank): cmd.exe would take the
    // line's first and last quotes away. With /S it takes exactly that from
    // the enclosing pair around the whole command, and nothing else.
    args.emplace_back("/S");
    args.emplace_back("/C");
    args.push_back(CommandArgument::verbatim('"' + command + '"'));
  } else {
    args.emplace_back("/C");
    args.push_back(CommandArgument::verbatim(std::move(command)));
  }
  return args;
}

std::optional<std::string> findProgram(std::string_view name, std::string_view searchPath, std::string_view pathExt,
                                       const std::function<bool(const std::string&)>& isFile) {
  if (name.empty()) return std::nullopt;
  std::vector<std::string> exts = splitList(pathExt);
  if (exts.empty()) exts = {".com", ".exe", ".bat", ".cmd"};

  const bool hasPath = std::any_of(name.begin(), name.end(), isSeparator) || hasDrivePrefix(name);
  if (hasPath) return findExecutable(std::string(name), exts, isFile);

  for (std::string dir : splitList(searchPath)) {
    if (!isSeparator(dir.back())) dir += '\\';
    if (std::optional<std::string> found = findExecutable(dir + std::string(name), exts, isFile)) return found;
  }
  return std::nullopt;
}

// Reading stored command lines, writing argument lists, handing literals
// through cmd.exe and finding programs.
#include "control/command_line.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>

#include "tests/fuzz/windows_argv.h"

namespace {

// A stored line is started as Windows ran it: the program, then the rest of
// the line as it stands, so that the program reads the arguments that the
// stored line gives it. Each case is checked on the line the launcher
// builds, as a Windows program reads it.
TEST(ReadCommandLine, StartsTheProgramWithTheStoredArguments) {
  using Problem = StoredCommand::Problem;
  const std::set<std::string> files = {
      R"(C:\Program Files\AhnLab\Safe Transaction\StSess.exe)",
      R"(C:\Program Files (x86)\TOBESOFT\Nexacro N\nexacro.exe)",
      R"(C:\Program Files (x86)\Wizvera\Veraport20\veraport-x64.exe)",
      R"(C:\Program Files\Vendor\agent.exe)",
      R"(C:\Vendor\agent run.exe)",
      R"(C:\Vendor\agent.exe)",
      R"(C:\Vendor\AGENT.EXE.exe)",
      R"(C:\Vendor\t.bat)",
  };
  const auto isFile = [&](const std::string& path) { return files.count(path) > 0; };
  const struct {
    std::string line;
    std::string program;
    std::vector<std::string> args;  // as the started program reads them
    Problem problem = Problem::none;
  } cases[] = {
      {R"(C:\Program Files\AhnLab\Safe Transaction\StSess.exe /s)",
       R"(C:\Program Files\AhnLab\Safe Transaction\StSess.exe)", {"/s"}},
      {R"(C:\Program Files (x86)\TOBESOFT\Nexacro N\nexacro.exe -k ebiz)",
       R"(C:\Program Files (x86)\TOBESOFT\Nexacro N\nexacro.exe)", {"-k", "ebiz"}},
      {R"(C:\Program Files (x86)\Wizvera\Veraport20\veraport-x64.exe -bg)",
       R"(C:\Program Files (x86)\Wizvera\Veraport20\veraport-x64.exe)", {"-bg"}},
      {R"("C:\Program Files\Vendor\agent.exe" -tray "a b" x\"y "c\\" d)", R"(C:\Program Files\Vendor\agent.exe)",
       {"-tray", "a b", R"(x"y)", R"(c\)", "d"}},
      {R"("C:\Program Files\Vendor\agent.exe"-tray)", R"(C:\Program Files\Vendor\agent.exe)", {"-tray"}},
      {R"(C:\Program Files\Vendor\agent.exe -tray)", R"(C:\Program Files\Vendor\agent.exe)", {"-tray"}},
      {R"(C:\Program Files\Vendor\agent.exe)", R"(C:\Program Files\Vendor\agent.exe)", {}},
      {R"(C:\Vendor\agent run.exe run)", R"(C:\Vendor\agent run.exe)", {"run"}},
      {R"(C:\Vendor\agent.exe )", R"(C:\Vendor\agent.exe)", {}},
      {R"(  C:\Vendor\agent.exe	-x)", R"(C:\Vendor\agent.exe)", {"-x"}},
      {R"(C:\Vendor\agent.exe --config C:\Vendor\agent.ini)", R"(C:\Vendor\agent.exe)",
       {"--config", R"(C:\Vendor\agent.ini)"}},
      // The shortest part that is a file: an .exe inside a name is no end.
      {R"(C:\Vendor\AGENT.EXE.exe /q)", R"(C:\Vendor\AGENT.EXE.exe)", {"/q"}},
      {R"(C:\Vendor\agent -x)", "", {}, Problem::noProgram},
      {R"(C:\Vendor\t.bat a" & other INJECTED & "b)", "", {}, Problem::noProgram},
      {R"("C:\Vendor\t.bat" a)", R"(C:\Vendor\t.bat)", {"a"}, Problem::notExe},
      {R"(C:\Elsewhere\agent.exe -x)", R"(C:\Elsewhere\agent.exe)", {"-x"}, Problem::notFound},
      {R"("C:\Vendor\agent.exe -x)", R"(C:\Vendor\agent.exe -x)", {}, Problem::unclosedQuote},
      {"   ", "", {}, Problem::empty},
  };
  for (const auto& c : cases) {
    const StoredCommand read = readCommandLine(c.line, isFile);
    EXPECT_EQ(read.problem, c.problem) << c.line;
    EXPECT_EQ(read.program, c.program) << c.line;
    if (c.problem != Problem::none && c.problem != Problem::notExe) continue;
    CommandArguments tail;
    if (!read.arguments.empty()) tail.push_back(CommandArgument::verbatim(read.arguments));
    const fuzz::ReadLine started = fuzz::readWindowsArguments(buildCommandLine(read.program, tail));
    ASSERT_FALSE(started.items.empty()) << c.line;
    EXPECT_EQ(started.items.front(), c.program) << c.line;
    EXPECT_EQ(std::vector<std::string>(started.items.begin() + 1, started.items.end()), c.args) << c.line;
    // The same arguments as the stored line's own, after its program.
    EXPECT_EQ(fuzz::readWindowsArguments(read.arguments).items, c.args) << c.line;
  }
}

// A line from another computer: its files are not here, so the first part
// that ends in .exe is its program.
TEST(ReadCommandLine, WithoutFilesTakesTheFirstExe) {
  using Problem = StoredCommand::Problem;
  EXPECT_EQ(readCommandLine(R"(C:\Program Files\Vendor\agent.exe -tray)"),
            (StoredCommand{R"(C:\Program Files\Vendor\agent.exe)", "-tray", Problem::none}));
  EXPECT_EQ(readCommandLine(R"(C:\Vendor\a.exe b.exe)"), (StoredCommand{R"(C:\Vendor\a.exe)", "b.exe", Problem::none}));
  EXPECT_EQ(readCommandLine(R"(C:\Vendor\run.cmd x)").problem, Problem::noProgram);
  EXPECT_EQ(readCommandLine(R"("C:\Vendor\run.cmd" x)").problem, Problem::notExe);
  EXPECT_EQ(readCommandLine("MsiExec.exe /X{1234}"), (StoredCommand{"MsiExec.exe", "/X{1234}", Problem::none}));
  EXPECT_FALSE(hasFolder("MsiExec.exe"));
  EXPECT_FALSE(hasFolder("C:agent.exe"));
  EXPECT_TRUE(hasFolder(R"(C:\Vendor\agent.exe)"));
  EXPECT_TRUE(hasFolder(R"(\\server\share\agent.exe)"));
}

TEST(QuoteArgument, StandardRules) {
  const struct {
    std::string item, written;
  } cases[] = {
      {"", R"("")"},
      {"plain", "plain"},
      {R"(C:\dir\)", R"(C:\dir\)"},
      {"two words", R"("two words")"},
      {"tab\there", "\"tab\there\""},
      {R"(say "hi")", R"("say \"hi\"")"},
      {R"(a"b)", R"(a\"b)"},
      {R"(a\"b)", R"(a\\\"b)"},
      {R"(C:\Program Files\)", R"("C:\Program Files\\")"},
      {R"(C:\Program Files\\)", R"("C:\Program Files\\\\")"},
      {R"(a\\b c)", R"("a\\b c")"},
  };
  for (const auto& c : cases) EXPECT_EQ(quoteArgument(c.item), c.written) << c.item;
}

TEST(BuildCommandLine, ProgramThenQuotedItemsAndVerbatimOnesAsTheyStand) {
  EXPECT_EQ(buildCommandLine(R"(C:\Program Files\Vendor\agent.exe)", {"-mode silent -hide"}),
            R"("C:\Program Files\Vendor\agent.exe" "-mode silent -hide")");
  EXPECT_EQ(buildCommandLine("schtasks.exe", {"/tr", R"(C:\My Apps\ZOBRIN.exe)", ""}),
            R"(schtasks.exe /tr "C:\My Apps\ZOBRIN.exe" "")");
  EXPECT_EQ(buildCommandLine("cmd.exe", {"/C", CommandArgument::verbatim("a^&b \"c\"")}), "cmd.exe /C a^&b \"c\"");
}

TEST(InterpreterCommand, CaretsOutsideQuotesAndNoVariableName) {
  // What cmd.exe makes of these is checked for real in the Windows tests;
  // here the written forms, so a change to them is seen.
  const struct {
    std::string name, written;
  } cases[] = {
      {"Spooler", "Spooler"},
      {"my service", R"(my" service")"},
      {"a&b|c<d>e", "a^&b^|c^<d^>e"},
      {"in \"quotes\" & (x)", R"x(in" \"quotes\" & (x)")x"},
      {"%PATH%", R"(%""PATH%"")"},
      {"a %b", R"(a" "%""b)"},
      {"%OS% ^(x) |svc", R"(%""OS%" ^(x) |svc")"},
      {"!x!", "!x!"},
      {"^(x)", "^^^(x^)"},
      {R"(dir\ x\)", R"(dir\\" x\\")"},
      {R"(a\"b)", R"(a\\\"b)"},
      {"", R"("")"},
  };
  for (const auto& c : cases) {
    const std::optional<CommandArguments> args = interpreterCommand({"net", "stop"}, c.name);
    ASSERT_TRUE(args) << c.name;
    EXPECT_EQ(buildCommandLine("cmd.exe", *args), "cmd.exe /D /V:OFF /C net stop " + c.written) << c.name;
  }
  const std::optional<CommandArguments> kill = interpreterCommand({"taskkill", "/IM"}, "a b.exe", {"/F"});
  ASSERT_TRUE(kill);
  EXPECT_EQ(buildCommandLine("cmd.exe", *kill), R"(cmd.exe /D /V:OFF /C taskkill /IM a" b.exe" /F)");

  // A tool whose path cmd.exe can take only in quotes: /S, and one pair
  // around the whole command for cmd.exe to take away. The tool's own words
  // are escaped as well, and a quote in the name changes how the tail reads.
  const struct {
    std::vector<std::string> words;
    std::string name;
    std::vector<std::string> tail;
    std::string line;
  } tools[] = {
      {{R"(C:\Win dows\net.exe)", "stop"}, "a&b", {}, R"(/D /V:OFF /S /C ""C:\Win dows\net.exe" stop a^&b")"},
      {{R"(C:\Win&dows\net.exe)", "stop"}, "x", {}, R"(/D /V:OFF /C C:\Win^&dows\net.exe stop x)"},
      {{R"(C:\W (x)\taskkill.exe)", "/IM"},
       "\"",
       {"/F", "/FI", "SESSION eq 2"},
       R"(/D /V:OFF /S /C ""C:\W (x)\taskkill.exe" /IM \" /F /FI "SESSION eq 2"")"},
  };
  for (const auto& t : tools) {
    const std::optional<CommandArguments> args = interpreterCommand(t.words, t.name, t.tail);
    ASSERT_TRUE(args) << t.line;
    EXPECT_EQ(buildCommandLine("cmd.exe", *args), "cmd.exe " + t.line);
  }

  for (const char* unsafe : {"a\nb", "a\rb"}) EXPECT_FALSE(interpreterCommand({"net", "stop"}, unsafe)) << unsafe;
  EXPECT_FALSE(interpreterCommand({"net", "stop"}, std::string("a\0b", 3)));
}

TEST(FindProgram, SearchPathAndPathExt) {
  const std::set<std::string> files = {
      R"(C:\Windows\system32\cmd.exe)", R"(C:\Tools\tool.CMD)", R"(C:\Vendor\agent.exe)",
      R"(C:\Vendor\agent.ini.exe)",     R"(C:\Vendor\noext)",   R"(C:\Second\cmd.exe)",
  };
  // File names ignore case, as Windows's do.
  const auto lower = [](std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  const auto isFile = [&](const std::string& p) {
    for (const std::string& f : files) {
      if (lower(f) == lower(p)) return true;
    }
    return false;
  };
  const std::string path = R"(C:\Windows\system32;;"C:\Tools";C:\Second\)";
  const std::string ext = ".COM;.EXE;.BAT;.CMD";
  const struct {
    std::string name;
    std::optional<std::string> found;
  } cases[] = {
      {"cmd.exe", R"(C:\Windows\system32\cmd.exe)"},  // the first folder that has it
      {"cmd", R"(C:\Windows\system32\cmd.EXE)"},
      {"tool", R"(C:\Tools\tool.CMD)"},
      {R"(C:\Vendor\agent.exe)", R"(C:\Vendor\agent.exe)"},
      {R"(C:\Vendor\agent)", R"(C:\Vendor\agent.EXE)"},
      {R"(C:\Vendor\agent.ini)", R"(C:\Vendor\agent.ini.EXE)"},
      {R"(C:\Vendor\noext)", std::nullopt},  // no extension: only with one of PATHEXT
      {R"("C:\Vendor\agent.exe")", std::nullopt},
      {R"(C:\Program Files\Vendor\agent.exe /tray)", std::nullopt},
      {"missing.exe", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(findProgram(c.name, path, ext, isFile), c.found) << c.name;
}

}  // namespace

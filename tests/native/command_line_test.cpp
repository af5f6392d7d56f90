// Cutting stored command lines, writing argument lists, handing literals
// through cmd.exe and finding programs.
#include "control/command_line.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>

namespace {

TEST(SplitCmdArgument, WorkedExamples) {
  const struct {
    std::string line, program, argument;
  } cases[] = {
      {R"(C:\Program Files\Vendor\agent.exe)", R"(C:\Program Files\Vendor\agent.exe)", ""},
      {R"(C:\Program Files\Vendor\agent.exe -tray)", R"(C:\Program Files\Vendor\agent.exe)", "-tray"},
      {R"(C:\Program Files\Vendor\agent.exe -mode silent -hide)", R"(C:\Program Files\Vendor\agent.exe)",
       "-mode silent -hide"},
      {R"(C:\Program Files\Vendor\agent.exe )", R"(C:\Program Files\Vendor\agent.exe)", ""},
      {R"(C:\Program Files\Vendor\agent.exe /tray)", R"(C:\Program Files\Vendor\agent.exe /tray)", ""},
      {R"("C:\Program Files\Vendor\uninst.exe" -silent)", R"("C:\Program Files\Vendor\uninst.exe")", "-silent"},
      {R"(C:\Vendor\agent.exe --config C:\Vendor\agent.ini)", R"(C:\Vendor\agent.exe --config C:\Vendor\agent.ini)",
       ""},
      {R"(C:\Vendor\agent -x)", R"(C:\Vendor\agent -x)", ""},
      {R"(C:\Vendor\agent run.exe run)", R"(C:\Vendor\agent.exe)", "run"},
      {"agent.exe -tray", "", ""},
      {R"(C:\Vendor\)", "", ""},
      // Beyond the examples: the drive prefix, forward slashes, nothing.
      {"C:agent.exe -x", "C:agent.exe", "-x"},
      {"C:", "", ""},
      {"/opt/vendor/agent.sh --now", "/opt/vendor/agent.sh", "--now"},
      {"", "", ""},
      {R"(C:\Vendor\agent.exe  -x)", R"(C:\Vendor\agent.exe)", " -x"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(splitCmdArgument(c.line), (SplitCommand{c.program, c.argument})) << c.line;
  }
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

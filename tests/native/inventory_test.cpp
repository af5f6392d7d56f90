// The inventory's queries and how result rows become records.
#include "control/inventory.h"

#include <gtest/gtest.h>

#include "tests/native/fake_inventory.h"

namespace {

// Answers every query with the rows it is given, and keeps the query.
class ScriptedWmi final : public WmiClient {
 public:
  // Every execQuery call returns this as it stands, rows and error alike, so a test sets it before
  // the calls it wants answered differently.
  WmiRows answer;
  // Holds only the most recent query text; each call overwrites it, so each expectation has to
  // follow its own call.
  std::string wql;
  std::vector<std::string> properties;
  // Records the query and its property list, then returns answer by value, so the same rows can
  // serve several calls in a row.
  WmiRows execQuery(const std::string& q, const std::vector<std::string>& p) override {
    wql = q;
    properties = p;
    return answer;
  }
};

// The property list passed with each query is in the same order as the SELECT list, and the row
// test below fills fields by position in that order.
TEST(Inventory, QueryTextsNameTheFieldsInDeclarationOrder) {
  ScriptedWmi wmi;
  (void)getCurrProcess(wmi);
  // The expected text ends with a space after the class name, and the comparison is exact, so that
  // space is part of the contract.
  EXPECT_EQ(wmi.wql, "SELECT ProcessId, Name, CommandLine, Status, Description FROM Win32_Process ");
  EXPECT_EQ(wmi.properties, (std::vector<std::string>{"ProcessId", "Name", "CommandLine", "Status", "Description"}));
  (void)getCurrService(wmi);
  EXPECT_EQ(wmi.wql, "SELECT ProcessId, AcceptStop, Name, Caption, PathName, State, Description FROM Win32_Service ");
  (void)isRunningProcess(wmi, R"(it's C:\x.exe)");
  EXPECT_EQ(wmi.wql, R"(SELECT Name FROM Win32_Process WHERE Name="it's C:\\x.exe")");
  (void)isRunningProcess(wmi, R"(C:\x "y".exe)");
  EXPECT_EQ(wmi.wql, R"(SELECT Name FROM Win32_Process WHERE Name='C:\\x "y".exe')");
  (void)isRunningProcess(wmi, R"(it's "y".exe)");
  EXPECT_EQ(wmi.wql, R"(SELECT Name FROM Win32_Process WHERE Name="it's \"y\".exe")");
  // properties reflects the last isRunningProcess call, whose property list is Name alone.
  EXPECT_EQ(wmi.properties, (std::vector<std::string>{"Name"}));
}

TEST(Inventory, RowsFillFieldsAndLoseEveryQuote) {
  ScriptedWmi wmi;
  // A default-built WmiValue is the null value in these rows.
  const WmiValue null;
  wmi.answer.rows = {
      {std::int64_t{4}, std::string("agent.exe"), std::string(R"("C:\Program Files\Vendor\agent.exe" -tray)"), null,
       std::string(R"(say "hi")")},
      // A null command line, a ProcessId out of range, a value of the wrong kind.
      {std::int64_t{-1}, std::string("other.exe"), null, true, null},
      {std::int64_t{4294967296}, std::string("big.exe"), null, null, null},
      {std::int64_t{4294967295}, std::string("max.exe"), null, null, null},
  };
  // Each row maps by position onto ProcessId, Name, CommandLine, Status and Description. In row
  // one, the quoted path loses its quotes but keeps -tray, and the description's quotes go too. In
  // row two, -1 gives ProcessId 0, and both a null and a bool in a text field give an empty text.
  const WmiResult<Win32_Process> processes = getCurrProcess(wmi);
  EXPECT_FALSE(processes.error);
  ASSERT_EQ(processes.list.size(), 4u) << "a null field never shortens the list";
  EXPECT_EQ(processes.list[0],
            (Win32_Process{4, "agent.exe", R"(C:\Program Files\Vendor\agent.exe -tray)", "", "say hi"}));
  EXPECT_EQ(processes.list[1], (Win32_Process{0, "other.exe", "", "", ""}));
  // 4294967296 is one past the 32-bit range and becomes 0, while 4294967295, the largest 32-bit
  // value, is kept as it is.
  EXPECT_EQ(processes.list[2].ProcessId, 0u);
  EXPECT_EQ(processes.list[3].ProcessId, 4294967295u);

  // A true AcceptStop is kept and a null one reads as false. Every quote leaves PathName, also
  // inside a name, so a"b"c becomes abc. An unquoted path containing spaces comes through
  // unchanged.
  wmi.answer.rows = {
      {std::int64_t{900}, true, std::string("Vsvc"), std::string("\"Vendor\" service"),
       std::string(R"("C:\Program Files\Vendor\svc.exe" -k run)"), std::string("Running"), null},
      {null, null, std::string("Plain"), null, std::string(R"(C:\Vendor\a"b"c.exe)"), std::string("Stopped"), null},
      {null, null, std::string("Unquoted"), null, std::string(R"(C:\Program Files\Vendor\svc.exe -k run)"), null, null},
  };
  const WmiResult<Win32_Service> services = getCurrService(wmi);
  ASSERT_EQ(services.list.size(), 3u);
  EXPECT_EQ(services.list[0], (Win32_Service{900, true, "Vsvc", "Vendor service",
                                             R"(C:\Program Files\Vendor\svc.exe -k run)", "Running", ""}));
  EXPECT_FALSE(services.list[1].AcceptStop);
  EXPECT_EQ(services.list[1].PathName, R"(C:\Vendor\abc.exe)");
  EXPECT_EQ(services.list[2].PathName, R"(C:\Program Files\Vendor\svc.exe -k run)");
}

// The wizard's inventory: the same fields and the session, kept for the
// program's own session only.
TEST(Inventory, TheWizardsProcessesAreThoseOfTheProgramsSession) {
  ScriptedWmi wmi;
  (void)getSessionProcess(wmi, 1);
  // The session query adds SessionId as a sixth property after the five that getCurrProcess asks
  // for.
  EXPECT_EQ(wmi.wql, "SELECT ProcessId, Name, CommandLine, Status, Description, SessionId FROM Win32_Process ");

  const WmiValue null;
  // Builds a six-column row whose command line is the name quoted after C:\x\, with Status and
  // Description null, so the loop can check the quotes come off.
  const auto row = [](std::int64_t pid, const char* name, WmiValue session) {
    return WmiRow{pid, std::string(name), std::string("\"C:\\x\\") + name + "\"", WmiValue(), WmiValue(), session};
  };
  // session is the program's own session, and nullopt means it is unknown; kept lists the names
  // expected to survive, in row order.
  const struct {
    const char* what;
    std::vector<WmiRow> rows;
    std::optional<std::uint32_t> session;
    std::vector<std::string> kept;
  } cases[] = {
      {"mine and another's",
       {row(10, "mine.exe", std::int64_t{1}), row(11, "theirs.exe", std::int64_t{2}),
        row(12, "service-side.exe", std::int64_t{0})},
       1, {"mine.exe"}},
      {"session 0 is a session like any other",
       {row(10, "a.exe", std::int64_t{0}), row(11, "b.exe", std::int64_t{1})}, 0, {"a.exe"}},
      {"a row without a session among rows with one is dropped",
       {row(10, "mine.exe", std::int64_t{1}), row(11, "unknown.exe", null), row(12, "odd.exe", std::string("1"))},
       1, {"mine.exe"}},
      {"a session out of range is none",
       {row(10, "mine.exe", std::int64_t{1}), row(11, "wide.exe", std::int64_t{(1ll << 32) + 1})}, 1, {"mine.exe"}},
      {"no row has a session (Wine's WMI): all kept",
       {row(10, "a.exe", null), row(11, "b.exe", null)}, 1, {"a.exe", "b.exe"}},
      {"the program's own session unknown: all kept",
       {row(10, "a.exe", std::int64_t{1}), row(11, "b.exe", std::int64_t{2})}, std::nullopt, {"a.exe", "b.exe"}},
      {"none of this session", {row(11, "theirs.exe", std::int64_t{2})}, 1, {}},
  };
  // The same fake serves every case, with only answer.rows replaced; its error stays empty until
  // the last check.
  for (const auto& c : cases) {
    wmi.answer.rows = c.rows;
    const WmiResult<Win32_Process> got = getSessionProcess(wmi, c.session);
    EXPECT_FALSE(got.error) << c.what;
    std::vector<std::string> names;
    for (const Win32_Process& p : got.list) {
      names.push_back(p.Name);
      EXPECT_EQ(p.CommandLine, "C:\\x\\" + p.Name) << c.what << ": quotes removed as in every inventory";
    }
    EXPECT_EQ(names, c.kept) << c.what;
  }
  // A failed query must report its error whatever session is asked for.
  wmi.answer = WmiRows{{}, Error::of("WMI down")};
  EXPECT_TRUE(getSessionProcess(wmi, 1).error);
}

TEST(Inventory, AFailedQueryGivesAnEmptyListAndItsError) {
  ScriptedWmi wmi;
  // A query error must give an empty list carrying the error text unchanged, and isRunningProcess
  // must read a failure as not running.
  wmi.answer.error = Error::of("ConnectServer: access denied");
  const WmiResult<Win32_Process> processes = getCurrProcess(wmi);
  EXPECT_TRUE(processes.list.empty());
  EXPECT_EQ(processes.error.text(), "ConnectServer: access denied");
  EXPECT_TRUE(getCurrService(wmi).error);
  EXPECT_FALSE(isRunningProcess(wmi, "agent.exe"));
}

TEST(Inventory, PresenceIsAnExactNameAmongWhatWqlFinds) {
  FakeWmi wmi;
  // The expected results require a whole, case-sensitive name: Chrome.exe and chrome both miss,
  // and an empty name finds nothing.
  wmi.processes = {{1, "chrome.exe", "", "", ""}, {2, "it's.exe", "", "", ""}, {3, R"(a\b.exe)", "", "", ""}};
  const struct {
    const char* name;
    bool running;
  } cases[] = {
      {"chrome.exe", true}, {"Chrome.exe", false}, {"it's.exe", true},
      {R"(a\b.exe)", true}, {"chrome", false},     {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isRunningProcess(wmi, c.name), c.running) << c.name;
}

}  // namespace

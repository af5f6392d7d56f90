// What the page shows of each catalogued program and service, and what the
// running ones use in all.
#include "control/plug_in_state.h"

#include <gtest/gtest.h>

#include "console/plug_in_state_api.h"
#include "tests/native/console_fixture.h"

namespace {

// Builds a process with id 0 and an optional command line; the empty default is what the "no
// command line" case relies on to give no file to check.
Win32_Process program(std::string name, std::string commandLine = "") {
  return Win32_Process{0, std::move(name), std::move(commandLine), "", ""};
}
// Catalogue entries pass an empty state here, and every case's expected state matches the
// inventory's service of the same name, never the entry's own state.
Win32_Service service(std::string name, std::string state, bool acceptStop = false, std::uint32_t pid = 0) {
  Win32_Service s;
  s.Name = std::move(name);
  s.State = std::move(state);
  s.AcceptStop = acceptStop;
  s.ProcessId = pid;
  return s;
}
ProcessUsage usage(std::uint32_t pid, std::string name, std::optional<std::uint64_t> bytes) {
  return ProcessUsage{pid, std::move(name), WmiUnsigned64{bytes}};
}

// Each case fills exactly one of the entry's three lists with one item, so its status comes back
// in exactly one list.
TEST(PlugInState, EachItemIsRunningStoppedOrNotInstalled) {
  const struct {
    const char* what;
    oneTarget entry;
    ItemState expected;
    // Only the running case expects a figure: 3000 is pids 1 and 2 (1000 + 2000), both named
    // agent.exe, while other.exe's 5 is left out. That case's file sits under C:\gone, so a
    // running name is not judged by its file.
    std::optional<std::uint64_t> memory;
  } cases[] = {
      {"running, both processes of the name",
       {"s", {{program("agent.exe", R"(C:\gone\agent.exe)")}}, {}, {}},
       ItemState::running,
       3000},
      {"another letter case does not run",
       {"s", {{program("Agent.exe", R"(C:\V\agent.exe)")}}, {}, {}},
       ItemState::stopped,
       std::nullopt},
      {"its file is there",
       {"s", {{program("idle.exe", R"("C:\V\idle.exe" -tray)")}}, {}, {}},
       ItemState::stopped,
       std::nullopt},
      {"its file is gone",
       {"s", {{program("idle.exe", R"(C:\gone\idle.exe -tray)")}}, {}, {}},
       ItemState::notInstalled,
       std::nullopt},
      {"no command line tells nothing of a file",
       {"s", {{program("idle.exe")}}, {}, {}},
       ItemState::stopped,
       std::nullopt},
      {"a .bat is never judged absent",
       {"s", {{program("idle.exe", R"(C:\gone\run.bat)")}}, {}, {}},
       ItemState::stopped,
       std::nullopt},
      {"service running", {"s", {}, {{service("Run", "")}}, {}}, ItemState::running, std::nullopt},
      {"service stopped", {"s", {}, {{service("Off", "")}}, {}}, ItemState::stopped, std::nullopt},
      {"service about to start", {"s", {}, {{service("Pending", "")}}, {}}, ItemState::running, std::nullopt},
      {"service not installed", {"s", {}, {{service("Gone", "")}}, {}}, ItemState::notInstalled, std::nullopt},
      {"refusing service stopped", {"s", {}, {}, {{service("Off", "")}}}, ItemState::stopped, std::nullopt},
      {"refusing service running", {"s", {}, {}, {{service("Run", "")}}}, ItemState::running, std::nullopt},
      {"refusing service not installed", {"s", {}, {}, {{service("Gone", "")}}}, ItemState::notInstalled, std::nullopt},
  };
  // Names are matched by exact case: Agent.exe finds no process here, so it falls back to the file
  // check and is stopped because its file is under C:\V\.
  const std::vector<ProcessUsage> processes = {usage(1, "agent.exe", 1000), usage(2, "agent.exe", 2000),
                                               usage(3, "other.exe", 5)};
  // "Start Pending" counts as running; the entries' "Gone" has no service here and so is
  // notInstalled, in both service lists alike.
  const std::vector<Win32_Service> services = {service("Run", "Running", true), service("Off", "Stopped"),
                                               service("Pending", "Start Pending")};
  const auto isFile = [](const std::string& path) { return path.rfind(R"(C:\V\)", 0) == 0; };
  for (const auto& c : cases) {
    const EntryStatus status = entryStatus(c.entry, processes, services, isFile);
    // Takes the first non-empty list, which is the only filled one.
    const std::vector<ItemStatus>& list = !status.processes.empty()  ? status.processes
                                          : !status.services.empty() ? status.services
                                                                     : status.refusingServices;
    // ASSERT_EQ returns from the whole test, so cases after a failed one go unchecked.
    ASSERT_EQ(list.size(), 1u) << c.what;
    EXPECT_EQ(list[0].state, c.expected) << c.what;
    EXPECT_EQ(list[0].memoryBytes, c.memory) << c.what;
  }
}

TEST(PlugInState, UsageCountsEachNameOnceAndEachProcessOnce) {
  // Two entries share agent.exe and Svc; HostSvc runs in agent.exe's own
  // process; Shared runs in svchost.exe, which holds other services too.
  const std::vector<oneTarget> entries = {
      {"A", {{program("agent.exe"), program("gone.exe")}}, {{service("Svc", ""), service("HostSvc", "")}}, {}},
      {"B", {{program("agent.exe"), program("explorer.exe")}}, {{service("Svc", "")}}, {{service("Shared", "")}}},
      {"C", {}, {{service("Off", ""), service("RpcSs", "")}}, {}},
  };
  // 7 MiB is agent.exe's pids 10 and 11 (1 + 2) plus Svc's pid 20 (4). HostSvc's pid 10 is already
  // counted. Neither explorer.exe's 100 nor svchost's 64 is added. svcnosize.exe's missing figure
  // must not break the sum.
  const std::vector<ProcessUsage> processes = {
      usage(10, "agent.exe", 1 << 20),         usage(11, "agent.exe", 2 << 20),      usage(20, "svc.exe", 4 << 20),
      usage(30, "svchost.exe", 64 << 20),      usage(40, "explorer.exe", 100 << 20), usage(50, "other.exe", 7),
      usage(60, "svcnosize.exe", std::nullopt)};
  const std::vector<Win32_Service> services = {
      service("Svc", "Running", true, 20), service("HostSvc", "Running", true, 10),
      service("Shared", "Running", false, 30), service("Off", "Stopped", false, 0),
      service("RpcSs", "Running", false, 30)};
  const PlugInUsage got = plugInUsage(entries, processes, services);
  // gone.exe has no process and Off is stopped; agent.exe and Svc appear in two entries but count
  // once each.
  EXPECT_EQ(got.running, 4) << "agent.exe, Svc, HostSvc and Shared; protected names are no plug-ins";
  EXPECT_EQ(got.memoryBytes, std::uint64_t{7} << 20) << "agent.exe's two processes and Svc's, each once";

  // An empty catalogue or an empty inventory both give zero, not an error.
  EXPECT_EQ(plugInUsage({}, processes, services).running, 0);
  const PlugInUsage none = plugInUsage(entries, {}, {});
  EXPECT_EQ(none.running, 0);
  EXPECT_EQ(none.memoryBytes, 0u);
}

// WMI hands a uint64 over as its digits; anything else is no figure.
TEST(PlugInState, TheWorkingSetIsReadFromWmisDigits) {
  // Each value is one WMI field read into an optional unsigned 64-bit figure.
  const struct {
    WmiValue value;
    std::optional<std::uint64_t> read;
  } cases[] = {
      {std::string("0"), 0},
      {std::string("8388608"), 8388608},
      {std::string("18446744073709551615"), UINT64_MAX},
      {std::string("18446744073709551616"), std::nullopt},
      {std::string(""), std::nullopt},
      {std::string("12 MB"), std::nullopt},
      {std::string("-1"), std::nullopt},
      {std::int64_t{4096}, 4096},
      {std::int64_t{-1}, std::nullopt},
      {std::monostate{}, std::nullopt},
  };
  // The two largest strings bound the range: 2^64 − 1 is read, one more overflows and gives no
  // figure. Negative numbers, text with units and empty strings give none either, whether as
  // digits or as int64.
  for (const auto& c : cases) {
    WmiUnsigned64 field;
    // assign writes through to field.value, which the loop then compares.
    wmi_detail::assign(field, c.value);
    EXPECT_EQ(field.value, c.read);
  }
}

// The fixture's catalogue has two sites whose names differ only by a trailing space, to show that
// site names are matched exactly.
class PlugInStateApiTest : public ::testing::Test, protected ConsoleFixture {
 protected:
  PlugInStateApiTest() {
    setCatalogue(R"({"Targets":[
      {"SiteName":"은행","Process":[{"Name":"agent.exe","CommandLine":"C:\\V\\agent.exe"},
                                    {"Name":"gone.exe","CommandLine":"C:\\gone\\gone.exe"}],
       "Service":[{"Name":"Svc"}],"NsService":[{"Name":"Ns"}]},
      {"SiteName":"은행 "}]})");
    // Two agent.exe processes, ids 7 and 8, whose working sets add to 1048576 + 524288 = 1572864.
    wmi.processes = {Win32_Process{7, "agent.exe", "", "", ""}, Win32_Process{8, "agent.exe", "", "", ""}};
    wmi.workingSets = {{7, "1048576"}, {8, "524288"}};
    // Svc exists but is stopped. Ns has no service and gone.exe's file is under C:\gone, so both
    // report notInstalled.
    wmi.services = {service("Svc", "Stopped")};
    runner.isFile = [](const std::string& path) { return path.rfind(R"(C:\V\)", 0) == 0; };
  }
};

// Memory is given only for the running program; stopped and absent items carry just a state.
TEST_F(PlugInStateApiTest, AnEntryAnswersEachItemsStateAndARunningProgramsMemory) {
  EXPECT_EQ(get("/getTargetState", {{"siteName", "은행"}}).body,
            R"({"SiteName":"은행","Process":[{"Name":"agent.exe","State":"running","MemoryBytes":1572864},)"
            R"({"Name":"gone.exe","State":"notInstalled"}],"Service":[{"Name":"Svc","State":"stopped"}],)"
            R"("NsService":[{"Name":"Ns","State":"notInstalled"}]})");
  EXPECT_EQ(get("/getTargetState", {{"siteName", "은행 "}}).body,
            R"({"SiteName":"은행 ","Process":[],"Service":[],"NsService":[]})")
      << "names are exact";
  // An unknown site gives an empty body rather than an empty entry.
  EXPECT_EQ(get("/getTargetState", {{"siteName", "없는 곳"}}).body, "");
  // Only agent.exe runs, since Svc is stopped, so Running is 1 with the same 1572864 bytes.
  EXPECT_EQ(get("/getPlugInUsage").body, R"({"Running":1,"MemoryBytes":1572864})");

  // A failed inventory counts as an empty one: nothing runs.
  wmi.processError = Error::of("WMI down");
  // The process error alone empties the count, even though the services list stays set.
  EXPECT_EQ(get("/getPlugInUsage").body, R"({"Running":0,"MemoryBytes":0})");
}

// Dropping the key header gives 403 before any WMI query is made, so the check runs ahead of the
// inventory.
TEST_F(PlugInStateApiTest, BothRoutesAskForThePagesKey) {
  for (const char* path : {"/getTargetState", "/getPlugInUsage"}) {
    Call call{path, {{"siteName", "은행"}}};
    call.headers.erase("x-zobrin-key");
    const HttpReply reply = send(call);
    EXPECT_EQ(reply.status, 403) << path;
    EXPECT_TRUE(wmi.queries().empty()) << path;
  }
}

}  // namespace

namespace {

// Where WMI gives no working set or 0 (as Wine's does for every process),
// the system is asked by process id; a figure from WMI is taken as it is.
TEST(PlugInState, AMissingWorkingSetIsAskedOfTheSystem) {
  // Pid 1 reports 0, pid 2 a real 700, pid 3 no entry at all, and pid 4 reports 0.
  FakeWmi wmi;
  wmi.processes = {Win32_Process{1, "a.exe", "", "", ""}, Win32_Process{2, "b.exe", "", "", ""},
                   Win32_Process{3, "c.exe", "", "", ""}, Win32_Process{4, "d.exe", "", "", ""}};
  wmi.workingSets = {{1, "0"}, {2, "700"}, {4, "0"}};
  std::vector<std::uint32_t> asked;
  // Records every pid asked; returns pid × 1000, or nothing for pid 4.
  const auto system = [&asked](std::uint32_t pid) -> std::optional<std::uint64_t> {
    asked.push_back(pid);
    if (pid == 4) return std::nullopt;  // ended, or not to be opened
    return pid * 1000;
  };
  // The list keeps WMI's process order, so index i is pid i + 1.
  const WmiResult<ProcessUsage> got = getProcessUsage(wmi, system);
  ASSERT_EQ(got.list.size(), 4u);
  EXPECT_EQ(got.list[0].WorkingSetSize.value, 1000u);
  EXPECT_EQ(got.list[1].WorkingSetSize.value, 700u);
  EXPECT_EQ(got.list[2].WorkingSetSize.value, 3000u);
  EXPECT_EQ(got.list[3].WorkingSetSize.value, 0u) << "WMI's 0 stands when the system cannot say";
  // Pid 2 is never asked because WMI gave a non-zero figure; pids 1 and 3 take 1000 and 3000 from
  // the system.
  EXPECT_EQ(asked, (std::vector<std::uint32_t>{1, 3, 4}));
}

}  // namespace

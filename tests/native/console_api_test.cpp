// The console's API handlers over the fakes: what each route changes, runs
// and answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <future>

#include "app/logon_task.h"
#include "console/event_api.h"
#include "control/command_line.h"
#include "data/config.h"
#include "data/json_writer.h"
#include "data/site_names.h"
#include "tests/native/console_fixture.h"
#include "tests/native/fake_task_scheduler.h"
#include "watch/watched_browsers.h"

namespace {

class ApiTest : public ::testing::Test, protected ConsoleFixture {
 protected:
  std::string taskkill(const std::string& name) {
    const SystemTools& t = runner.tools;
    return buildCommandLine(t.path("cmd.exe"),
                            *interpreterCommand({t.path("taskkill.exe"), "/IM"}, name, {"/F", "/FI", "SESSION eq 1"}));
  }
  // Entries A, B and A again, each with a running program of its own.
  void twoEntriesNamedA() {
    setCatalogue(R"({"Targets":[{"SiteName":"A","Process":[{"Name":"a1.exe"}]},
                                {"SiteName":"B","Process":[{"Name":"b.exe"}]},
                                {"SiteName":"A","Process":[{"Name":"a2.exe"}]}]})");
    wmi.processes = {Win32_Process{1, "b.exe", "", "", ""}, Win32_Process{2, "a2.exe", "", "", ""},
                     Win32_Process{3, "a1.exe", "", "", ""}};
  }
  // Runs the handler on another thread while this one holds the catalogue
  // lock: it comes back only when it never takes the lock.
  HttpReply withCatalogueLocked(const Call& call) {
    std::unique_lock<std::mutex> lock(ctx.catalogueLock);
    auto reply = std::async(std::launch::async, [&] { return send(call); });
    if (reply.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      ADD_FAILURE() << call.path << " waited for the catalogue lock";
      lock.unlock();
    }
    return reply.get();
  }
};

// ---- the catalogue ----

TEST_F(ApiTest, NewTargetAppendsAndSavesAndTheLaterLowerCaseKeyWins) {
  EXPECT_EQ(
      get("/newTarget", {{"target", R"({"SiteName":"","Process":[{"Name":"a.exe"}],"siteName":"홈택스"})"}}).status,
      200);
  EXPECT_EQ(get("/newTarget", {{"target", R"({"SiteName":"정부24"})"}}).body, "");
  ASSERT_EQ(ctx.catalogue.Targets->size(), 2u);
  EXPECT_EQ((*ctx.catalogue.Targets)[0].SiteName, "홈택스");
  EXPECT_EQ((*ctx.catalogue.Targets)[1].SiteName, "정부24");
  EXPECT_EQ(savedCatalogue(), encodeCatalogue(ctx.catalogue));

  // A stored catalogue may hold a name twice: deleting it removes the first only.
  (*ctx.catalogue.Targets)[1].SiteName = "홈택스";
  (*ctx.catalogue.Targets)[1].Process.reset();
  EXPECT_EQ(get("/delTarget", {{"siteName", "홈택스"}}).body, "");
  ASSERT_EQ(ctx.catalogue.Targets->size(), 1u);
  EXPECT_FALSE((*ctx.catalogue.Targets)[0].Process) << "the second entry stayed";
  EXPECT_EQ(savedCatalogue(), encodeCatalogue(ctx.catalogue));
}

TEST_F(ApiTest, NewTargetTakesNothingThatDoesNotDecodeCleanly) {
  for (const char* target : {"", "not json", R"({"SiteName":1})", R"({"Process":[{"ProcessId":-1}]})",
                             R"({"Process":[{"ProcessId":1.5}]})", R"({"SiteName":"A"} x)", "[]"}) {
    get("/newTarget", {{"target", target}});
    EXPECT_TRUE(ctx.catalogue.Targets->empty()) << target;
  }
  get("/newTarget", {});
  EXPECT_TRUE(ctx.catalogue.Targets->empty());
  EXPECT_EQ(fs.files.count("/zobrin.json"), 0u) << "the file is not written";
}

TEST_F(ApiTest, AnEntryThatIsNotTakenOrNotSavedAnswersWhy) {
  const std::string unreadable = R"({"Added":false,"Reason":"사이트 항목을 읽을 수 없습니다."})";
  const std::string blank = R"({"Added":false,"Reason":"사이트 이름이 비어 있습니다."})";
  const struct {
    const char* target;
    std::string answer;
  } refused[] = {
      {"not json", unreadable},
      {R"({"SiteName":1})", unreadable},
      {R"({"SiteName":""})", blank},
      {R"({"SiteName":" "})", blank},
      {R"({"SiteName":" \t\r\n"})", blank},
      {"{\"SiteName\":\"\xE3\x80\x80\xC2\xA0\"}", blank},  // the ideographic and the no-break space
      {R"({"Process":[{"Name":"a.exe"}]})", blank},
  };
  for (const auto& c : refused) {
    const auto reply = get("/newTarget", {{"target", c.target}});
    EXPECT_EQ(reply.status, 200) << c.target;
    EXPECT_EQ(reply.body, c.answer) << c.target;
  }
  EXPECT_TRUE(ctx.catalogue.Targets->empty());
  EXPECT_EQ(fs.files.count("/zobrin.json"), 0u);
  EXPECT_EQ(get("/newTarget", {{"target", R"({"SiteName":" 은행 "})"}}).body, "");
  EXPECT_EQ((*ctx.catalogue.Targets)[0].SiteName, "은행") << "stored without the blanks at its ends";

  // A save that fails keeps the change in memory and says so, also in the
  // activity; the file keeps what it held.
  const std::string before = savedCatalogue();
  fs.failWrites.insert("/zobrin.json");
  EXPECT_EQ(get("/newTarget", {{"target", R"({"SiteName":"카드"})"}}).body,
            R"({"Added":true,"Saved":false,"Error":"cannot write /zobrin.json"})");
  EXPECT_EQ(get("/delTarget", {{"siteName", "은행"}}).body,
            R"({"Saved":false,"Error":"cannot write /zobrin.json"})");
  ASSERT_EQ(ctx.catalogue.Targets->size(), 1u);
  EXPECT_EQ((*ctx.catalogue.Targets)[0].SiteName, "카드");
  EXPECT_EQ(savedCatalogue(), before);
  const std::vector<ActivityEvent> events = ctx.activity.newestFirst();
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events[0].Cause, "사이트 목록 저장 실패");
  EXPECT_EQ(activityText(events[0]), "사이트 목록 저장 실패: cannot write /zobrin.json");

  fs.failWrites.clear();
  EXPECT_EQ(get("/delTarget", {{"siteName", "none"}}).body, "");
  EXPECT_EQ(savedCatalogue(), encodeCatalogue(ctx.catalogue)) << "the next save carries the change";
}

// A name that holds, or is held by, a catalogued one would never be told
// apart from it in a title: refused, naming the other site, whichever way
// and however the blanks at either's ends or the letters' composition differ.
TEST_F(ApiTest, ANewNameThatOverlapsACataloguedOneIsRefusedNamingIt) {
  setCatalogue(R"({"Targets":[{"SiteName":"KB국민은행"},{"SiteName":" IBK기업은행"},{"SiteName":"민원24"}]})");
  const std::string advice = " 창 제목에서 두 사이트를 구별할 수 없으니 다른 이름을 쓰십시오.";
  const struct {
    std::string name;
    std::string reason;
  } cases[] = {
      {"KB국민은행 기업뱅킹", "이 이름 안에 이미 있는 사이트 \"KB국민은행\"의 이름이 들어 있습니다." + advice},
      {"국민은행", "이미 있는 사이트 \"KB국민은행\"의 이름 안에 이 이름이 들어 있습니다." + advice},
      {"기업은행", "이미 있는 사이트 \"IBK기업은행\"의 이름 안에 이 이름이 들어 있습니다." + advice},
      {"경찰청교통민원24", "이 이름 안에 이미 있는 사이트 \"민원24\"의 이름이 들어 있습니다." + advice},
      {"IBK기업은행", "같은 이름의 사이트가 이미 있습니다: \"IBK기업은행\". 다른 이름을 쓰십시오."},
      {" KB국민은행\u3000", "같은 이름의 사이트가 이미 있습니다: \"KB국민은행\". 다른 이름을 쓰십시오."},
      // 민원 typed as its jamo.
      {"\u1106\u1175\u11AB\u110B\u116F\u11AB24", "같은 이름의 사이트가 이미 있습니다: \"민원24\". 다른 이름을 쓰십시오."},
  };
  for (const auto& c : cases) {
    oneTarget entry;
    entry.SiteName = c.name;
    std::string quoted;  // as JSON writes it
    for (const char ch : c.reason) quoted += ch == '"' ? std::string("\\\"") : std::string(1, ch);
    EXPECT_EQ(get("/newTarget", {{"target", encodeEntry(entry)}}).body, R"({"Added":false,"Reason":")" + quoted + "\"}")
        << c.name;
  }
  EXPECT_EQ(ctx.catalogue.Targets->size(), 3u);
  // Names that only share letters are taken.
  EXPECT_EQ(get("/newTarget", {{"target", R"({"SiteName":"KB증권"})"}}).body, "");
  EXPECT_EQ(ctx.catalogue.Targets->size(), 4u);
}

TEST_F(ApiTest, DeleteIsExactAndAlwaysRewritesTheFile) {
  setCatalogue(R"({"Targets":[{"SiteName":"Bank"},{"SiteName":"bank"}]})");
  get("/delTarget", {{"siteName", "BANK"}});
  EXPECT_EQ(ctx.catalogue.Targets->size(), 2u);
  EXPECT_EQ(savedCatalogue(), encodeCatalogue(ctx.catalogue)) << "rewritten though nothing was removed";
  get("/delTarget", {{"siteName", "bank"}});
  ASSERT_EQ(ctx.catalogue.Targets->size(), 1u);
  EXPECT_EQ((*ctx.catalogue.Targets)[0].SiteName, "Bank");

  // A failed save keeps the change in memory; the next save carries it.
  fs.failWrites.insert("/zobrin.json");
  get("/newTarget", {{"target", R"({"SiteName":"New"})"}});
  EXPECT_EQ(ctx.catalogue.Targets->size(), 2u);
  fs.failWrites.clear();
  get("/delTarget", {{"siteName", "none"}});
  EXPECT_EQ(savedCatalogue(), encodeCatalogue(ctx.catalogue));
  EXPECT_NE(savedCatalogue().find("\"New\""), std::string::npos);
}

TEST_F(ApiTest, TargetListCountsPresentItemsByExactName) {
  setCatalogue(R"({"Targets":[
    {"SiteName":"A<b>","Process":[{"Name":"a.exe"},{"Name":"a.exe"},{"Name":"A.EXE"},{"Name":"gone.exe"}],
     "Service":[{"Name":"run"},{"Name":"stopped"}],"NsService":[{"Name":"stopped"},{"Name":"run"},{"Name":"ns"}]},
    {"SiteName":"Empty"}]})");
  wmi.processes = {Win32_Process{1, "a.exe", "", "", ""}};
  Win32_Service run, stopped, ns;
  run.Name = "run";
  run.AcceptStop = true;
  stopped.Name = "stopped";
  ns.Name = "ns";
  wmi.services = {run, stopped, ns};

  const HttpReply reply = get("/getTargetList");
  EXPECT_EQ(reply.status, 200);
  EXPECT_FALSE(reply.header("content-type")) << "leaves as text/plain";
  const std::string targets = encodeCatalogue(ctx.catalogue);  // {"Targets":[...]}
  EXPECT_EQ(reply.body, targets.substr(0, targets.size() - 1) +
                            R"(,"Count":[{"SiteName":"","Process":2,"Service":1,"NsService":2,"Protected":[],"DefaultUrl":""},)"
                            R"({"SiteName":"","Process":0,"Service":0,"NsService":0,"Protected":[],"DefaultUrl":""}]})");
  EXPECT_NE(reply.body.find("A\\u003cb\\u003e"), std::string::npos);

  // Failed queries count as empty inventories.
  wmi.processError = Error::of("WMI down");
  wmi.serviceError = Error::of("WMI down");
  EXPECT_NE(get("/getTargetList").body.find(
                R"("Count":[{"SiteName":"","Process":0,"Service":0,"NsService":0,"Protected":[],)"),
            std::string::npos);
}

// Each entry's count says which of its names the program never stops or
// starts, by the rule the stop and the start apply: letter case aside for
// A-Z only, every other byte as it stands. The page marks what it is told.
TEST_F(ApiTest, TargetListSaysTheProtectedNamesOfEachEntryByTheStopsRule) {
  const struct {
    const char* kind;
    std::string name;
    bool isProtected;
  } cases[] = {
      {"Process", "svchost.exe", true},
      {"Process", "SVCHOST.EXE", true},
      {"Process", "sVcHoSt.ExE", true},
      {"Process", "svchost", false},               // no .exe
      {"Process", "svchost.exe.exe", false},       // a second one
      {"Process", "svchost.EXE ", false},          // a blank after
      {"Process", " svchost.exe", false},          // a blank before
      {"Process", "svchost\u0000.exe", false},    // a NUL inside
      {"Process", "\u0073vchost.exe", true},      // escaped in the text, the same name
      {"Process", "\u017fvchost.exe", false},     // long s, which Unicode upper-cases to S
      {"Process", "\uff53vchost.exe", false},     // fullwidth s
      {"Process", "explorer\u0130.exe", false},   // dotted capital I
      {"Process", "\u212a", false},               // Kelvin sign, not K
      {"Process", "msedge.exe", true},             // a watched browser
      {"Process", "Zobrin.Exe", true},             // the program itself
      {"Process", "RpcSs", false},                 // a service's name among the processes
      {"Service", "rpcss", true},
      {"Service", "RPCSS", true},
      {"Service", "Rpc Ss", false},
      {"Service", "svchost.exe", false},           // a process's name among the services
      {"NsService", "SCHEDULE", true},             // refusing services follow the services' list
      {"NsService", "spoolsv.exe", false},
  };
  std::string catalogue = R"({"Targets":[)";
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    if (i > 0) catalogue += ',';
    catalogue += R"({"SiteName":"s)" + std::to_string(i) + R"(",")" + c.kind + R"(":[{"Name":")" + c.name + R"("}]})";
  }
  setCatalogue(catalogue + "]}");
  ASSERT_EQ(catalogueEntries(ctx.catalogue).size(), std::size(cases));
  const std::string body = get("/getTargetList").body;
  std::size_t at = body.find(R"("Count":[)");
  ASSERT_NE(at, std::string::npos);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const oneTarget& entry = catalogueEntries(ctx.catalogue)[i];
    const std::string& name = entry.Process   ? (*entry.Process)[0].Name
                              : entry.Service ? (*entry.Service)[0].Name
                                              : (*entry.NsService)[0].Name;
    std::string mark = R"("Protected":[)";
    if (cases[i].isProtected) json::writeString(mark, name);
    mark += "],";
    at = body.find(R"("Protected":)", at);
    ASSERT_NE(at, std::string::npos) << cases[i].name;
    EXPECT_EQ(body.substr(at, mark.size()), mark) << cases[i].kind << " " << cases[i].name;
    ++at;
  }

  // Each name once, in the entry's order: its processes, then its services
  // of both kinds, the letter case of the first.
  setCatalogue(R"({"Targets":[{"SiteName":"A",
      "Process":[{"Name":"SVCHOST.exe"},{"Name":"agent.exe"},{"Name":"svchost.exe"},{"Name":"SVCHOST.exe"}],
      "Service":[{"Name":"rpcss"},{"Name":"Agent Svc"}],"NsService":[{"Name":"Schedule"},{"Name":"rpcss"}]}]})");
  EXPECT_NE(get("/getTargetList").body.find(R"("Protected":["SVCHOST.exe","svchost.exe","rpcss","Schedule"],)"),
            std::string::npos);
}

TEST_F(ApiTest, TargetListWritesANeverReadCatalogueAsNullAndAnEmptiedOneAsEmpty) {
  ctx.catalogue.Targets.reset();
  EXPECT_EQ(get("/getTargetList").body, R"({"Targets":null,"Count":[]})");
  get("/newTarget", {{"target", R"({"SiteName":"A"})"}});
  get("/delTarget", {{"siteName", "A"}});
  EXPECT_EQ(get("/getTargetList").body, R"({"Targets":[],"Count":[]})");
}

// ---- stopping and starting ----

TEST_F(ApiTest, AllStopAndStartRunsOnlyOnTheExactCommand) {
  setCatalogue(R"({"Targets":[{"SiteName":"A","Process":[{"Name":"a.exe","CommandLine":"C:\\a\\a.exe"}]}]})");
  for (const char* cmd : {"", "STOP", "Start", "stop "}) {
    const HttpReply reply = get("/allStopAndStart", {{"cmd", cmd}});
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, "");
  }
  get("/allStopAndStart", {});
  EXPECT_TRUE(wmi.queries().empty()) << "no operation ran";

  wmi.processes = {Win32_Process{1, "a.exe", "", "", ""}};
  get("/allStopAndStart", {{"cmd", "stop"}});
  EXPECT_EQ(commandLines(), std::vector<std::string>{taskkill("a.exe")});
  wmi.processes.clear();
  get("/allStopAndStart", {{"cmd", "start"}});
  ASSERT_EQ(runner.calls().size(), 2u);
  EXPECT_EQ(runner.calls()[1].program, "C:\\a\\a.exe");
}

// The stop and the start answer with their counts and their notice's
// words, also with notifications off; the page shows the message.
TEST_F(ApiTest, StopAndStartAnswerWithWhatTheyDid) {
  ctx.settings.UseWinNoti = false;
  setCatalogue(R"({"Targets":[{"SiteName":"우리<은행>","Process":[{"Name":"a.exe","CommandLine":"C:\\a\\a.exe"},)"
               R"({"Name":"b.exe","CommandLine":"C:\\b\\b.exe"}],"Service":[{"Name":"S"}]},)"
               R"({"SiteName":"홈택스","Process":[]}]})");
  runner.isFile = [](const std::string& path) { return path == "C:\\a\\a.exe"; };
  runner.respond = [](const RunnerCall&) { return CommandOutput{"", Error::of("CreateProcessW: access denied")}; };
  EXPECT_EQ(
      get("/selectStart", {{"siteNames", R"(["우리<은행>"])"}}).body,
      R"({"Action":"start","Sites":["우리\u003c은행\u003e"],"Done":0,"Failed":1,"NotInstalled":2,)"
      R"("Title":"플러그인 실행","Message":"우리\u003c은행\u003e\n0 개의 프로그램과 0 개의 서비스를 실행하였습니다.\n)"
      R"(실패 1개 · 설치되지 않음 2개 — 자세한 것은 최근 활동"})");

  runner.respond = [](const RunnerCall&) { return CommandOutput{}; };
  wmi.processes = {Win32_Process{1, "a.exe", "", "", ""}};
  EXPECT_EQ(get("/allStopAndStart", {{"cmd", "stop"}}).body,
            R"({"Action":"stop","Sites":["우리\u003c은행\u003e","홈택스"],"Done":1,"Failed":0,"NotInstalled":0,)"
            R"("Title":"플러그인 정지","Message":"사이트 2곳\n1 개의 프로그램과 0 개의 서비스가 정지되었습니다. )"
            R"(일부 서비스나 프로세스는 정지되지 못할 수 있습니다."})");
  EXPECT_EQ(get("/selectStart", {{"siteNames", R"(["홈택스"])"}}).body,
            R"({"Action":"start","Sites":["홈택스"],"Done":0,"Failed":0,"NotInstalled":0,)"
            R"("Title":"플러그인 실행","Message":"홈택스\n실행할 플러그인이 없습니다."})");
  EXPECT_TRUE(notifier.toasts.empty());
}

TEST_F(ApiTest, SelectStopChoosesEveryEntryOfEachNameOnceInCatalogueOrder) {
  twoEntriesNamedA();
  get("/selectStop", {{"siteNames", R"(["A","Z","A"])"}});
  EXPECT_EQ(commandLines(), (std::vector<std::string>{taskkill("a1.exe"), taskkill("a2.exe")}));
  ASSERT_EQ(notifier.toasts.size(), 1u) << "one operation";
}

TEST_F(ApiTest, SelectStartWithNoNamesTakesTheInventoryOnly) {
  setCatalogue(R"({"Targets":[{"SiteName":"A","Process":[{"Name":"a.exe","CommandLine":"C:\\a.exe"}]}]})");
  for (const char* names : {"[]", "null", R"(["nobody"])"}) {
    const std::size_t before = wmi.queries().size();
    get("/selectStart", {{"siteNames", names}});
    EXPECT_GT(wmi.queries().size(), before) << names;
  }
  EXPECT_TRUE(runner.calls().empty());
  EXPECT_TRUE(notifier.toasts.empty());
}

TEST_F(ApiTest, SiteNamesThatDoNotDecodeDoNothingAndLeaveTheLockAlone) {
  setCatalogue(R"({"Targets":[{"SiteName":"A","Process":[{"Name":"a.exe"}]}]})");
  wmi.processes = {Win32_Process{1, "a.exe", "", "", ""}};
  for (const char* names :
       {"", "A", R"("A")", R"({"A":1})", R"(["A",1])", R"(["A",null])", R"([["A"]])", R"(["A"] [])"}) {
    for (const char* path : {"/selectStop", "/selectStart"}) {
      const HttpReply reply = withCatalogueLocked(Call{path, {{"siteNames", names}}});
      EXPECT_EQ(reply.status, 200) << path << " " << names;
      EXPECT_EQ(reply.body, "");
    }
  }
  withCatalogueLocked(Call{"/selectStop"});
  EXPECT_TRUE(wmi.queries().empty());
  EXPECT_TRUE(runner.calls().empty());
  EXPECT_EQ(decodeSiteNames(R"(["가","b"])"), (std::vector<std::string>{"가", "b"}));
}

TEST_F(ApiTest, ItemNamesWithInterpreterCharactersReachTheRunnerOnlyAsLiterals) {
  // Added through the page's route, so the JSON escapes are undone first.
  const std::string hostile[] = {"a&b",  "a|b", "a^b",  "%PATH%",   "a%b%c",          "!x!",  "a<b", "a>b",
                                 "a\"b", "(x)", "a\tb", "x & calc", "\" & calc & \"", "a\nb", "a\rb"};
  oneTarget site;
  site.SiteName = "Site & %OS% \"!\" (x)";
  site.Process.emplace();
  site.Service.emplace();
  for (const std::string& name : hostile) {
    Win32_Process p;
    p.Name = name + ".exe";
    p.CommandLine = "C:\\V\\" + name + ".exe -x & calc";
    site.Process->push_back(p);
    Win32_Service s;
    s.Name = "svc " + name;
    site.Service->push_back(s);
  }
  // The page's route takes no name with a control character; an older
  // catalogue may hold one, read by the same rules, so the escapes are undone.
  EXPECT_NE(get("/newTarget", {{"target", encodeEntry(site)}}).body.find("제어 문자"), std::string::npos);
  const DecodedEntry decoded = decodeEntryStrict(encodeEntry(site));
  ASSERT_TRUE(decoded.accepted);
  ctx.catalogue.Targets->push_back(decoded.value);
  ASSERT_EQ(ctx.catalogue.Targets->size(), 1u);
  ASSERT_EQ((*ctx.catalogue.Targets)[0], site);
  const std::string chosen = json::encode(std::vector<std::string>{site.SiteName});

  for (const Win32_Process& p : *site.Process) wmi.processes.push_back(p);
  for (Win32_Service s : *site.Service) {
    s.AcceptStop = true;
    wmi.services.push_back(s);
  }
  get("/selectStop", {{"siteNames", chosen}});
  wmi.processes.clear();
  for (Win32_Service& s : wmi.services) s.AcceptStop = false;  // installed, and stopped
  get("/selectStart", {{"siteNames", chosen}});

  // Every name goes through cmd.exe as one literal between the tool's own
  // words, delayed expansion off; a name with a line end is never handed
  // over. Programs start from their command lines with no interpreter. The
  // inventory drops every double quote, so a name with one is never seen
  // running and never stopped.
  std::vector<RunnerCall> expected;
  const auto viaCmd = [&](std::vector<std::string> words, const std::string& name, std::vector<std::string> tail) {
    if (const auto args = interpreterCommand(words, name, tail)) {
      expected.push_back({"run", runner.tools.path("cmd.exe"), *args});
    }
  };
  const auto seenRunning = [](const std::string& name) { return name.find('"') == std::string::npos; };
  for (const std::string& name : hostile) {
    if (seenRunning(name)) viaCmd({runner.tools.path("net.exe"), "stop"}, "svc " + name, {});
  }
  for (const std::string& name : hostile) {
    if (seenRunning(name)) {
      viaCmd({runner.tools.path("taskkill.exe"), "/IM"}, name + ".exe", {"/F", "/FI", "SESSION eq 1"});
    }
  }
  // A service the inventory did not see is not installed, and left out.
  for (const std::string& name : hostile) {
    if (seenRunning(name)) viaCmd({runner.tools.path("net.exe"), "start"}, "svc " + name, {});
  }
  // The rest of the line goes to the program as it stands; a name that no
  // file can have (a quote, a redirection, a control character) names no
  // program.
  for (const std::string& name : hostile) {
    if (name.find_first_of("\"<>|\t\r\n") != std::string::npos) continue;
    expected.push_back({"user", "C:\\V\\" + name + ".exe", {CommandArgument::verbatim("-x & calc")}});
  }
  const std::vector<RunnerCall> calls = runner.calls();
  const auto lines = [](const std::vector<RunnerCall>& list) {
    std::vector<std::string> out;
    for (const RunnerCall& c : list) out.push_back(c.kind + " " + c.commandLine());
    return out;
  };
  ASSERT_EQ(lines(calls), lines(expected));
  for (std::size_t i = 0; i < calls.size(); ++i) {
    EXPECT_EQ(calls[i].program, expected[i].program) << i;
    EXPECT_EQ(calls[i].args, expected[i].args) << expected[i].commandLine();
    if (calls[i].program != runner.tools.path("cmd.exe")) continue;
    ASSERT_GE(calls[i].args.size(), 3u);
    EXPECT_EQ(calls[i].args[0], CommandArgument("/D"));
    EXPECT_EQ(calls[i].args[1], CommandArgument("/V:OFF"));
    EXPECT_EQ(std::count_if(calls[i].args.begin(), calls[i].args.end(), [](const auto& a) { return a.isVerbatim; }), 1)
        << expected[i].commandLine();
  }
  ASSERT_EQ(notifier.toasts.size(), 2u);
  EXPECT_EQ(notifier.toasts[0].message,
            "Site & %OS% \"!\" (x)\n"
            "11 개의 프로그램과 11 개의 서비스가 정지되었습니다. 일부 서비스나 프로세스는 정지되지 못할 수 있습니다.")
      << "the names with line ends are not counted";
  EXPECT_EQ(notifier.toasts[1].message,
            "Site & %OS% \"!\" (x)\n"
            "7 개의 프로그램과 11 개의 서비스를 실행하였습니다.\n설치되지 않음 2개 — 자세한 것은 최근 활동")
      << "the lines that name no program are not counted; the services with a quote were never seen installed";
}

// The wizard proposes nothing of what the program never stops or starts:
// its inventory says which names among it those are, by the stop's rule.
TEST_F(ApiTest, TheWizardsInventorySaysItsProtectedNamesEachOnceInItsOrder) {
  wmi.processes = {Win32_Process{1, "ZOBRIN.exe", "", "", ""},  Win32_Process{2, "msedge.exe", "", "", ""},
                   Win32_Process{3, "Whale.EXE", "", "", ""},   Win32_Process{4, "svchost.exe", "", "", ""},
                   Win32_Process{5, "MSEDGE.EXE", "", "", ""},  Win32_Process{6, "chrome.exe", "", "", ""},
                   Win32_Process{7, "IExplore.exe", "", "", ""}, Win32_Process{8, "<b>plugin</b>.exe", "", "", ""},
                   Win32_Process{9, "svchost.exe", "", "", ""},  Win32_Process{10, "svchost", "", "", ""},
                   Win32_Process{11, "chromium.exe", "", "", ""}};
  for (const auto& [name, accepting] : std::vector<std::pair<const char*, bool>>{
           {"RpcSs", true}, {"Agent Svc", true}, {"dnscache", true}, {"SCHEDULE", false}, {"Guard", false},
           {"eventlog", false}, {"Rpc Ss", true}, {"RpcSs", false}}) {
    Win32_Service s;
    s.Name = name;
    s.AcceptStop = accepting;
    wmi.services.push_back(s);
  }
  for (const char* req : {"start", "end"}) {
    const std::string body = get("/getProcess", {{"req", req}}).body;
    const std::size_t at = body.find(R"(,"Protected":)");
    ASSERT_NE(at, std::string::npos) << req;
    EXPECT_EQ(body.substr(at), R"(,"Protected":{"Process":["ZOBRIN.exe","msedge.exe","Whale.EXE","svchost.exe",)"
                               R"("MSEDGE.EXE","chrome.exe","IExplore.exe"],)"
                               R"("Service":["RpcSs","dnscache","SCHEDULE","eventlog"]}})")
        << req;
  }
  // The snapshot keeps the inventory alone.
  get("/getProcess", {{"req", "start"}});
  EXPECT_EQ(get("/getOldProcess").body.find("Protected"), std::string::npos);
}

TEST_F(ApiTest, ProtectedNamesAnswerBothListsAsCompactJsonInTheListsOrder) {
  const HttpReply reply = get("/getProtected");
  EXPECT_EQ(reply.status, 200);
  EXPECT_FALSE(reply.header("content-type")) << "leaves as text/plain, as the other answers";
  EXPECT_EQ(reply.body,
            R"({"Process":["System","Registry","smss.exe","csrss.exe","wininit.exe","winlogon.exe","services.exe",)"
            R"("lsass.exe","lsaiso.exe","svchost.exe","dwm.exe","explorer.exe","sihost.exe","fontdrvhost.exe",)"
            R"("ctfmon.exe","conhost.exe","taskhostw.exe","RuntimeBroker.exe","spoolsv.exe","SearchIndexer.exe",)"
            R"("MsMpEng.exe","chrome.exe","firefox.exe","iexplore.exe","whale.exe","msedge.exe","ZOBRIN.exe"],)"
            R"("Service":["RpcSs","RpcEptMapper","DcomLaunch","LSM","Winmgmt","EventLog","PlugPlay","Power",)"
            R"("BrokerInfrastructure","SamSs","Schedule","ProfSvc","CryptSvc","Dhcp","Dnscache","nsi","BFE",)"
            R"("mpssvc","WinDefend","gpsvc","UserManager","CoreMessagingRegistrar","SystemEventsBroker",)"
            R"("TimeBrokerSvc","AudioSrv","AudioEndpointBuilder","Themes","Wcmsvc","netprofm","NlaSvc",)"
            R"("LanmanWorkstation","Wlansvc","Spooler","WSearch","KeyIso","VaultSvc","Netlogon","EFS"]})");
  EXPECT_TRUE(wmi.queries().empty()) << "no inventory is taken";
}

// ---- the registration snapshot ----

TEST_F(ApiTest, TheSnapshotIsKeptOnStartDroppedOnEndAndLeftOtherwise) {
  wmi.processes = {Win32_Process{7, "plugin.exe", "\"C:\\p\\plugin.exe\" -x", "", ""}};
  Win32_Service s;
  s.Name = "svc";
  s.AcceptStop = true;
  wmi.services = {s};

  EXPECT_EQ(get("/getOldProcess").body, "") << "empty at start";
  const HttpReply first = get("/getProcess", {{"req", "start"}});
  EXPECT_EQ(first.body, R"({"Process":[{"ProcessId":7,"Name":"plugin.exe","CommandLine":"C:\\p\\plugin.exe -x",)"
                        R"("Status":"","Description":""}],"Service":[{"ProcessId":0,"AcceptStop":true,"Name":"svc",)"
                        R"("Caption":"","PathName":"","State":"","Description":""}],)"
                        R"("Protected":{"Process":[],"Service":[]}})");
  EXPECT_FALSE(first.header("content-type"));
  const std::string snapshot = first.body.substr(0, first.body.find(R"(,"Protected")")) + "}";

  wmi.processes.clear();
  const HttpReply now = get("/getProcess", {{"req", "other"}});
  EXPECT_EQ(now.body.substr(0, 14), R"({"Process":[],)") << "the current inventory";
  EXPECT_EQ(get("/getOldProcess").body, snapshot) << "left as it was";
  get("/getProcess");
  EXPECT_EQ(get("/getOldProcess").body, snapshot);

  get("/getProcess", {{"req", "end"}});
  EXPECT_EQ(get("/getOldProcess").body, "");
}

// Another user's program, started during an install, is in neither
// inventory of the wizard; the records keep their stored form, without a
// session.
TEST_F(ApiTest, TheWizardsInventoriesHoldOnlyTheProgramsSession) {
  ctx.sessionId = 1;
  wmi.processes = {Win32_Process{7, "mine.exe", "", "", ""}, Win32_Process{8, "theirs.exe", "", "", ""}};
  wmi.sessions = {{7, 1}, {8, 2}};
  const std::string mine = R"({"ProcessId":7,"Name":"mine.exe","CommandLine":"","Status":"","Description":""})";
  const std::string noMarks = R"(,"Protected":{"Process":[],"Service":[]}})";
  EXPECT_EQ(get("/getProcess", {{"req", "start"}}).body, R"({"Process":[)" + mine + R"(],"Service":[])" + noMarks);
  EXPECT_EQ(get("/getOldProcess").body, R"({"Process":[)" + mine + R"(],"Service":[]})");
  wmi.processes.push_back(Win32_Process{9, "new-theirs.exe", "", "", ""});
  wmi.sessions[9] = 3;
  EXPECT_EQ(get("/getProcess", {{"req", "end"}}).body, R"({"Process":[)" + mine + R"(],"Service":[])" + noMarks);
}

TEST_F(ApiTest, AFailedInventoryAnswersNullListsAndEmptiesTheSnapshot) {
  wmi.processes = {Win32_Process{7, "plugin.exe", "", "", ""}};
  get("/getProcess", {{"req", "start"}});
  ASSERT_NE(get("/getOldProcess").body, "");

  wmi.serviceError = Error::of("WMI down");
  EXPECT_EQ(get("/getProcess", {{"req", "start"}}).body,
            R"({"Process":null,"Service":null,"Protected":{"Process":[],"Service":[]}})");
  EXPECT_EQ(get("/getOldProcess").body, "");
}

// ---- settings and lifecycle ----

// The file holds the decoded settings as the writer writes them, and
// start-up reads it back to what memory holds.
TEST_F(ApiTest, SaveConfigWritesTheDecodedSettingsAndDecodesStrictly) {
  const auto written = [&] { return fs.files["/config.json"]; };
  get("/saveConfig", {{"cfgjson", R"({ "bootrun" : true })"}});
  zobrinConfig expected = allOffConfig();
  expected.BootRun = true;
  EXPECT_EQ(ctx.settings, expected);
  EXPECT_EQ(written(), R"({"DetectWeb":false,"BootOpenWeb":false,"RunAllStop":false,"RemoveNSSvc":false,)"
                       R"("BootRun":true,"UseWinNoti":false,"MuteWinNoti":false,"ProbeIE":false,)"
                       R"("ProbeChrome":false,"ProbeFirefox":false,"ProbeOldEdge":false,"ProbeWhale":false,)"
                       R"("ReleaseAfterMinutes":10,"FavoriteSites":[]})");
  EXPECT_EQ(loadConfig(fs), expected);

  // null takes every switch off, and so does the file: read back it is not
  // the defaults that a file of null would give.
  get("/saveConfig", {{"cfgjson", "null"}});
  EXPECT_EQ(ctx.settings, allOffConfig());
  EXPECT_EQ(written(), encodeConfig(allOffConfig()));
  EXPECT_EQ(loadConfig(fs), allOffConfig());

  for (const char* bad : {"", "{", R"({"DetectWeb":true,"BootRun":1})", R"({"ProbeIE":"true"})", "[true]", "7"}) {
    get("/saveConfig", {{"cfgjson", bad}});
    EXPECT_EQ(ctx.settings, allOffConfig()) << bad;
    EXPECT_EQ(written(), encodeConfig(allOffConfig())) << bad;
  }
  get("/saveConfig", {});
  EXPECT_EQ(written(), encodeConfig(allOffConfig()));

  // Unknown keys are ignored, and not written; null leaves a field off.
  get("/saveConfig",
      {{"cfgjson", R"({"DetectWeb":true,"Other":[1],"ProbeIE":null,"detectweb":false,"ProbeWhale":true})"}});
  expected = allOffConfig();
  expected.ProbeWhale = true;
  EXPECT_EQ(ctx.settings, expected) << "the later key wins";
  EXPECT_EQ(written(), encodeConfig(expected));
  EXPECT_EQ(written().find("Other"), std::string::npos);
  EXPECT_EQ(loadConfig(fs), expected);

  // A failed write still changes the settings in memory.
  fs.failWrites.insert("/config.json");
  get("/saveConfig", {{"cfgjson", R"({"MuteWinNoti":true})"}});
  EXPECT_TRUE(ctx.settings.MuteWinNoti);
  EXPECT_EQ(written(), encodeConfig(expected));
}

TEST_F(ApiTest, InAFolderOthersCanChangeBootRunIsRefusedWithItsReasonAndNothingIsTaken) {
  FakeTaskScheduler scheduler;
  ctx.bootRunChanged = [&](bool on) { applyBootRun(ctx, scheduler, on); };
  ctx.exeDir = "C:\\Users\\u\\Downloads\\zobrin";
  ctx.exeName = "ZOBRIN.exe";
  fs.files["/config.json"] = R"({"UseWinNoti":true})";
  ctx.settings = allOffConfig();
  ctx.settings.UseWinNoti = true;
  const struct {
    const char* what;
    std::vector<std::string> open;
    bool runsAsAnother;
    const char* cfg;
    int status;
    const char* rights;
  } cases[] = {
      {"open, BootRun on", {"."}, false, R"({"UseWinNoti":true,"BootRun":true,"MuteWinNoti":true})", 409,
       R"({"FolderOpen":true,"StartUpAdminsOnly":false})"},
      {"one file open", {"config.json"}, true, R"({"BootRun":true})", 409,
       R"({"FolderOpen":true,"StartUpAdminsOnly":true})"},
      {"open, BootRun off", {"."}, false, R"({"UseWinNoti":true,"MuteWinNoti":true})", 200,
       R"({"FolderOpen":true,"StartUpAdminsOnly":false})"},
      {"closed, another account", {}, true, R"({"UseWinNoti":true,"BootRun":true})", 200,
       R"({"FolderOpen":false,"StartUpAdminsOnly":true})"},
  };
  for (const auto& c : cases) {
    const zobrinConfig before = ctx.settings;
    const std::string fileBefore = fs.files["/config.json"];
    const std::size_t eventsBefore = ctx.activity.newestFirst().size();
    ctx.openFolderItems = c.open;
    ctx.runsAsAnotherUser = c.runsAsAnother;
    const HttpReply rights = get("/getRights");
    EXPECT_EQ(rights.body, c.rights) << c.what;
    const HttpReply saved = get("/saveConfig", {{"cfgjson", c.cfg}});
    EXPECT_EQ(saved.status, c.status) << c.what;
    if (c.status == 409) {
      EXPECT_EQ(saved.body, kOpenFolderBootRunText) << c.what;
      EXPECT_EQ(ctx.settings, before) << c.what << ": nothing of the request is taken";
      EXPECT_EQ(fs.files["/config.json"], fileBefore) << c.what;
      EXPECT_EQ(ctx.activity.newestFirst().size(), eventsBefore) << c.what;
      EXPECT_TRUE(scheduler.steps.empty()) << c.what;
    } else {
      EXPECT_EQ(fs.files["/config.json"], encodeConfig(ctx.settings)) << c.what;
      EXPECT_EQ(loadConfig(fs), ctx.settings) << c.what;
    }
    ctx.settings = before;
    fs.files["/config.json"] = fileBefore;
  }
  EXPECT_EQ(scheduler.tasks.count(kLogonTaskName), 1u) << "the closed folder's switch made it";
}

TEST_F(ApiTest, SaveConfigTouchesTheLogonTaskOnlyWhenBootRunChanges) {
  FakeTaskScheduler scheduler;
  scheduler.tasks[kLogonTaskName] = "<Task>an earlier one</Task>";
  ctx.bootRunChanged = [&](bool on) { applyBootRun(ctx, scheduler, on); };
  ctx.exeDir = "C:\\Program Files\\ZOBRIN";
  ctx.exeName = "ZOBRIN.exe";
  const auto changes = [&] {
    std::vector<std::string> made;
    for (const std::string& step : scheduler.steps) {
      if (step != "query") made.push_back(step);
    }
    return made;
  };

  ctx.settings.BootRun = false;
  get("/saveConfig", {{"cfgjson", R"({"UseWinNoti":true})"}});
  EXPECT_TRUE(scheduler.steps.empty()) << "unchanged, even though the task exists";

  get("/saveConfig", {{"cfgjson", R"({"UseWinNoti":true,"BootRun":true})"}});
  EXPECT_EQ(changes(), (std::vector<std::string>{"register"})) << "made anew";
  EXPECT_EQ(taskElement(scheduler.tasks[kLogonTaskName], "Actions/Exec/Command"),
            "\"" + logonTaskProgram(ctx) + "\"");
  ASSERT_EQ(notifier.toasts.size(), 1u);
  EXPECT_EQ(notifier.toasts[0].title, "설정 완료");
  EXPECT_EQ(notifier.toasts[0].message, "윈도 시작시 자동실행을 설정하였습니다.");

  get("/saveConfig", {{"cfgjson", R"({"UseWinNoti":true,"BootRun":true})"}});
  EXPECT_EQ(changes().size(), 1u) << "unchanged";

  get("/saveConfig", {{"cfgjson", R"({"UseWinNoti":true})"}});
  EXPECT_EQ(changes(), (std::vector<std::string>{"register", "delete"}));
  EXPECT_TRUE(scheduler.tasks.empty());
  ASSERT_EQ(notifier.toasts.size(), 2u);
  EXPECT_EQ(notifier.toasts[1].message,
            "윈도 시작시 자동실행 설정을 해제하였습니다. 이제 윈도시작시 하로비가 자동실행 되지 않습니다.");

  // Switching off while no task exists changes nothing and says nothing.
  ctx.settings.BootRun = true;
  get("/saveConfig", {{"cfgjson", R"({"UseWinNoti":true})"}});
  EXPECT_EQ(changes().size(), 2u);
  EXPECT_EQ(notifier.toasts.size(), 2u);
}

TEST_F(ApiTest, GetConfigAnswersTheSavedValuesInRecordOrder) {
  get("/saveConfig", {{"cfgjson", R"({"ProbeWhale":true,  "detectWEB":true, "MuteWinNoti":false})"}});
  const HttpReply reply = get("/getConfig");
  EXPECT_EQ(reply.body, R"({"DetectWeb":true,"BootOpenWeb":false,"RunAllStop":false,"RemoveNSSvc":false,)"
                        R"("BootRun":false,"UseWinNoti":false,"MuteWinNoti":false,"ProbeIE":false,)"
                        R"("ProbeChrome":false,"ProbeFirefox":false,"ProbeOldEdge":false,"ProbeWhale":true,)"
                        R"("ReleaseAfterMinutes":10,"FavoriteSites":[]})");
  EXPECT_FALSE(reply.header("content-type"));

  // The release time is taken and answered; one out of range refuses the
  // whole text, which leaves the settings and the file as they were.
  get("/saveConfig", {{"cfgjson", R"({"DetectWeb":true,"ReleaseAfterMinutes":30})"}});
  EXPECT_EQ(ctx.settingsCopy().ReleaseAfterMinutes.value, 30u);
  EXPECT_NE(get("/getConfig").body.find(R"("ReleaseAfterMinutes":30,"FavoriteSites":[]})"), std::string::npos);
  get("/saveConfig", {{"cfgjson", R"({"DetectWeb":false,"ReleaseAfterMinutes":1441})"}});
  EXPECT_TRUE(ctx.settingsCopy().DetectWeb);
  zobrinConfig kept = allOffConfig();
  kept.DetectWeb = true;
  kept.ReleaseAfterMinutes.value = 30;
  EXPECT_EQ(*fs.readFile("config.json"), encodeConfig(kept));
  EXPECT_EQ(activityText(ctx.activity.newestFirst().front()), "설정 변경: ProbeWhale 끔, ReleaseAfterMinutes 30분");
}

TEST_F(ApiTest, ShutdownAnswersFirstAndExitsFromItsTask) {
  int exits = 0;
  ctx.exitProgram = [&] { ++exits; };
  const HttpReply reply = get("/shutdown");
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, "");
  EXPECT_EQ(exits, 0) << "not before the reply";
  ASSERT_EQ(tasks.size(), 1u);
  runTasks();
  EXPECT_EQ(exits, 1);
  EXPECT_EQ(get("/getVersion").body, "1.01");
}

// ---- the browser list ----

TEST(ReportedNumbers, DigitsOnlyUpTo32Bits) {
  const std::pair<const char*, std::uint32_t> cases[] = {
      {"0", 0},          {"1234", 1234},     {"4294967295", 4294967295u},
      {"4294967296", 0}, {"99999999999", 0}, {"", 0},
      {"-5", 0},         {"+5", 0},          {" 5", 0},
      {"5 ", 0},         {"0x10", 0},        {"007", 7},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(parseReportedNumber(text), value) << text;

  // Read by value, not by length: leading zeros do not count against the 32
  // bits, and a value past 64 bits does not wrap round to a small one.
  const std::pair<const char*, std::uint32_t> padded[] = {
      {"00000000005", 5},          {"0000000000000004294967295", 4294967295u},
      {"00000000004294967296", 0}, {"00000000000", 0},
      {"18446744073709551621", 0},
  };
  for (const auto& [text, value] : padded) EXPECT_EQ(parseReportedNumber(text), value) << text;
}

TEST_F(ApiTest, BrowsersAreAddedOncePerProcessInReportOrder) {
  get("/newProcess", {{"p", "100"}, {"wh", "200"}});
  get("/newProcess", {{"p", "100"}, {"wh", "999"}});
  get("/newProcess", {{"p", "300"}, {"wh", "-2147483000"}});
  get("/newProcess", {{"wh", "5"}, {"dn", "chrome.exe"}});
  EXPECT_TRUE(ctx.watched.browsers.empty()) << "the reply does not wait for the list";
  runTasks();
  const auto reported = [](std::uint64_t window, std::uint32_t process) {
    browserProcess b{window, process};
    b.Reported = true;
    return b;
  };
  EXPECT_EQ(ctx.watched.browsers, (std::vector<browserProcess>{reported(200, 100), reported(0, 300), reported(5, 0)}));

  get("/delProcess");
  get("/delProcess", {{"p", "555"}});
  get("/delProcess", {{"p", "100"}, {"wh", "1"}});
  runTasks();
  EXPECT_EQ(ctx.watched.browsers, (std::vector<browserProcess>{reported(0, 300)}));
  EXPECT_EQ(ctx.watchStatus.libraryReports.load(), 7u) << "every report counts";
  EXPECT_TRUE(notifier.toasts.empty()) << "no site was seen";
  EXPECT_TRUE(wmi.queries().empty()) << "and nothing was stopped";
}

TEST_F(ApiTest, AClosedBrowserStopsTheEntriesOfItsSitesUnderBothLocks) {
  twoEntriesNamedA();
  ctx.watched.browsers = {{1, 10}, {2, 20}, {3, 30}};
  (void)recordSite(ctx.watched, 10, "A", ctx.steadyNow());
  (void)recordSite(ctx.watched, 20, "Deleted", ctx.steadyNow());
  bool bothLocked = false;
  runner.respond = [&](const RunnerCall&) {
    bothLocked = catalogueAndBrowsersLocked(ctx);
    return CommandOutput{};
  };

  delBrowser(ctx, 10);
  EXPECT_EQ(commandLines(), (std::vector<std::string>{taskkill("a1.exe"), taskkill("a2.exe")}));
  EXPECT_TRUE(bothLocked);
  ASSERT_EQ(notifier.toasts.size(), 2u);
  EXPECT_EQ(notifier.toasts[0].title, "실시간 감지 - 사이트 종료");
  EXPECT_EQ(notifier.toasts[0].message, "웹브라우저가 종료되었습니다. 해당 브라우저가 사용한 플러그인을 중지시킵니다.");

  // Sites since deleted from the catalogue: told, and an empty stop.
  const std::size_t queries = wmi.queries().size();
  delBrowser(ctx, 20);
  EXPECT_EQ(notifier.toasts.size(), 3u);
  EXPECT_GT(wmi.queries().size(), queries) << "the stop ran with no entries";
  EXPECT_EQ(runner.calls().size(), 2u);
  EXPECT_EQ(ctx.watched.browsers, (std::vector<browserProcess>{{3, 30}}));
}

}  // namespace

namespace {

TEST_F(ApiTest, GetWatchTellsTheBrowsersTheirSitesAndTheSourcesButNoTitle) {
  const auto start = std::chrono::steady_clock::time_point(std::chrono::hours(5));
  ctx.steadyNow = [&] { return start + std::chrono::seconds(75); };
  {
    std::lock_guard<std::mutex> lock(ctx.browserLock);
    browserProcess both{0x10, 100};
    both.Executable = "chrome.exe";
    both.Reported = both.FoundByWindows = true;
    both.WindowsAtLastPass = 2;
    browserProcess found{0, 200};
    found.Executable = "whale.exe";
    found.FoundByWindows = true;
    found.WindowsAtLastPass = 1;
    both.DetectSites = {{"홈택스", start, true}};
    ctx.watched.browsers = {both, found, browserProcess{0x30, 300}};
    ctx.watched.browsers[2].Reported = true;
    ctx.watchStatus.lastPassMicroseconds = 1234;
    ctx.watchStatus.lastPassWindows = 42;
  }
  ctx.watchStatus.libraryLoaded = true;
  ctx.watchStatus.libraryReports = 3;
  ctx.watchStatus.windowEventsHooked = true;
  ctx.watchStatus.windowEvents = 9;
  ctx.settings.DetectWeb = true;
  ctx.settings.ProbeIE = false;
  ctx.settings.ReleaseAfterMinutes.value = 30;

  const HttpReply reply = get("/getWatch");
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, R"({"Browsers":[)"
                        R"({"ProcessID":100,"Executable":"chrome.exe","Source":"both","Windows":2,)"
                        R"("Sites":[{"Site":"홈택스","SecondsSinceSeen":75,"StoppedFromPage":true}]},)"
                        R"({"ProcessID":200,"Executable":"whale.exe","Source":"windows","Windows":1,"Sites":[]},)"
                        R"({"ProcessID":300,"Executable":"","Source":"library","Windows":0,"Sites":[]}],)"
                        R"("LastPass":{"Time":"","Microseconds":1234,"Windows":42},)"
                        R"("EventLibrary":{"Loaded":true,"Subscribed":false,"Reports":3,"NotLoaded":""},)"
                        R"("WindowEvents":{"Hooked":true,"Events":9},)"
                        R"("Settings":{"DetectWeb":true,"ReleaseAfterMinutes":30,"ProbeIE":false,"ProbeChrome":true,)"
                        R"("ProbeFirefox":true,"ProbeOldEdge":true,"ProbeWhale":true}})");

  // A file beside the program that is not its own library: not loaded, and why.
  ctx.watchStatus.libraryLoaded = false;
  ctx.watchStatus.libraryReports = 0;
  ctx.watchStatus.libraryNotLoaded = "이 프로그램이 가진 파일과 내용이 다릅니다";
  EXPECT_NE(get("/getWatch").body.find(
                R"("EventLibrary":{"Loaded":false,"Subscribed":false,"Reports":0,)"
                R"("NotLoaded":"이 프로그램이 가진 파일과 내용이 다릅니다"})"),
            std::string::npos);

  // Behind the page's guard, as every page route.
  Call foreign{"/getWatch"};
  foreign.peer = "127.0.0.2:1";
  EXPECT_EQ(send(foreign).status, 403);
}

}  // namespace

// The console's framing without a socket: parameters, the guard, the route
// table and the static files.
#include <gtest/gtest.h>

#include <algorithm>

#include "console/guard.h"
#include "console/routes.h"
#include "console/static_web.h"
#include "embedded/embed_all.h"
#include "tests/native/console_fixture.h"

namespace {

// Each case gives a raw query or body and the fields it must decode to, in their order. A repeated
// name stays twice and "+" becomes a blank. Percent escapes become bytes, and only the first "="
// splits name from value. Empty pieces between ampersands vanish. A field with a bad or cut-short
// escape is dropped whole, while its neighbours survive.
TEST(FormFields, DecodeInOrderAndLeaveOutBrokenFields) {
  const struct {
    const char* text;
    FormFields fields;
  } cases[] = {
      {"a=1&b=x+y&a=2", {{"a", "1"}, {"b", "x y"}, {"a", "2"}}},
      {"k=%ED%95%98%EB%A1%9C%EB%B9%84", {{"k", "하로비"}}},
      {"a&b=&=v", {{"a", ""}, {"b", ""}, {"", "v"}}},
      {"&&a=1&", {{"a", "1"}}},
      {"bad=%zz&short=%4&ok=%41&tail=%", {{"ok", "A"}}},
      {"eq=a=b&plus=%2B", {{"eq", "a=b"}, {"plus", "+"}}},
      {"", {}},
  };
  // The raw text labels a failure, since several cases differ only in their escapes.
  for (const auto& c : cases) EXPECT_EQ(decodeFormFields(c.text), c.fields) << c.text;
}

// The body outranks the query only for POST, PUT or PATCH whose content type is the form type. The
// type is matched without regard to letter case, to blanks around it, or to a parameter after a
// semicolon. Any other method or type, or no type at all, leaves the query first.
TEST(FormFields, AFormBodyComesBeforeTheQueryOnlyForPostPutAndPatch) {
  const struct {
    const char* method;
    const char* contentType;
    const char* first;
  } cases[] = {
      {"POST", "application/x-www-form-urlencoded", "body"},
      {"PUT", "Application/X-WWW-Form-Urlencoded; charset=UTF-8", "body"},
      {"PATCH", " application/x-www-form-urlencoded ", "body"},
      {"POST", "text/plain", "query"},
      {"POST", nullptr, "query"},
      {"GET", "application/x-www-form-urlencoded", "query"},
  };
  for (const auto& c : cases) {
    HttpRequest request;
    request.method = c.method;
    // A null type sends no content-type header at all, not an empty one.
    if (c.contentType) request.headers.emplace_back("content-type", c.contentType);
    request.query = "siteName=query&only=q";
    request.body = "siteName=body";
    // readParameters fills what param reads, so it must run before any lookup.
    readParameters(request);
    EXPECT_EQ(request.param("siteName"), c.first) << c.method << " " << (c.contentType ? c.contentType : "-");
    // "only" is in the query alone, so even when the body comes first, the query is still read for
    // names the body lacks.
    EXPECT_EQ(request.param("only"), "q");
    // An absent name reads as an empty string, not an error.
    EXPECT_EQ(request.param("missing"), "");
  }
}

// The tests below reach the fixture's context, folder in memory, fakes and send helpers through
// this base, each test with its own instance.
class ConsoleTest : public ::testing::Test, protected ConsoleFixture {};

TEST_F(ConsoleTest, TheGuardAdmitsOnlyThePageOnTheConsolesOwnAddress) {
  const std::string port = std::to_string(kTestPort);
  const struct {
    const char* what;
    std::string peer;
    std::map<std::string, std::string> headers;  // changes to the page's own
    bool admitted;
  } cases[] = {
      {"the page", "127.0.0.1:50000", {}, true},
      {"by localhost", "127.0.0.1:1", {{"host", "LocalHost:" + port}}, true},
      {"same origin", "127.0.0.1:1", {{"origin", "http://127.0.0.1:" + port}, {"sec-fetch-site", "same-origin"}}, true},
      {"typed address", "127.0.0.1:1", {{"sec-fetch-site", "none"}}, true},
      {"another loopback peer", "127.0.0.2:50000", {}, false},
      {"a longer address", "127.0.0.10:50000", {}, false},
      {"IPv6 loopback", "[::1]:50000", {}, false},
      {"no peer", "", {}, false},
      {"no host", "127.0.0.1:1", {{"host", ""}}, false},
      {"host without port", "127.0.0.1:1", {{"host", "127.0.0.1"}}, false},
      {"another port", "127.0.0.1:1", {{"host", "127.0.0.1:8080"}}, false},
      {"a rebound name", "127.0.0.1:1", {{"host", "evil.example:" + port}}, false},
      {"the port with a suffix", "127.0.0.1:1", {{"host", "127.0.0.1:" + port + ".evil"}}, false},
      {"the port with a leading zero", "127.0.0.1:1", {{"host", "127.0.0.1:0" + port}}, false},
      {"the address with a suffix", "127.0.0.1:1", {{"host", "127.0.0.1.evil.example:" + port}}, false},
      {"IPv6 loopback by name", "127.0.0.1:1", {{"host", "[::1]:" + port}}, false},
      {"localhost in capitals", "127.0.0.1:1", {{"host", "LOCALHOST:" + port}}, true},
      // The name whole, never a name that begins with it.
      {"a name that begins with localhost", "127.0.0.1:1", {{"host", "localhostX:" + port}}, false},
      {"a name below localhost", "127.0.0.1:1", {{"host", "localhost.evil:" + port}}, false},
      {"localhost with a dot", "127.0.0.1:1", {{"host", "localhost.:" + port}}, false},
      {"a name that ends in localhost", "127.0.0.1:1", {{"host", "evil.localhost:" + port}}, false},
      {"an origin below localhost", "127.0.0.1:1", {{"origin", "http://localhost.evil:" + port}}, false},
      {"an origin that begins with the console's",
       "127.0.0.1:1",
       {{"origin", "http://127.0.0.1:" + port + ".evil.example"}},
       false},
      {"an origin on another port", "127.0.0.1:1", {{"origin", "http://127.0.0.1:8080"}}, false},
      {"the origin by localhost", "127.0.0.1:1", {{"origin", "http://localhost:" + port}}, true},
      {"another origin", "127.0.0.1:1", {{"origin", "http://evil.example"}}, false},
      {"an opaque origin", "127.0.0.1:1", {{"origin", "null"}}, false},
      {"https origin", "127.0.0.1:1", {{"origin", "https://127.0.0.1:" + port}}, false},
      {"cross-site", "127.0.0.1:1", {{"sec-fetch-site", "cross-site"}}, false},
      {"same-site", "127.0.0.1:1", {{"sec-fetch-site", "same-site"}}, false},
      {"CROSS-SITE", "127.0.0.1:1", {{"sec-fetch-site", "CROSS-SITE"}}, false},
      {"not from script", "127.0.0.1:1", {{"x-requested-with", ""}}, false},
      {"another script header", "127.0.0.1:1", {{"x-requested-with", "fetch"}}, false},
  };
  for (const auto& c : cases) {
    // A Call built from a path alone carries the page's own headers and peer, which "the page"
    // case shows are admitted unchanged.
    Call call{"/getVersion"};
    call.peer = c.peer;
    for (const auto& [name, value] : c.headers) {
      // An empty value removes the header, which is how the "no host" and "not from script" cases
      // send none.
      if (value.empty()) {
        call.headers.erase(name);
      } else {
        call.headers[name] = value;
      }
    }
    const HttpReply reply = send(call);
    if (c.admitted) {
      EXPECT_EQ(reply.status, 200) << c.what;
      EXPECT_EQ(reply.body, "1.01") << c.what;
    } else {
      EXPECT_EQ(reply.status, 403) << c.what;
      EXPECT_EQ(reply.body, "Bad Request") << c.what;
    }
  }

  // A field sent twice counts in every copy, the console's own one first
  // or last: another reader of the head may take the other.
  const std::pair<const char*, std::string> repeated[] = {
      {"host", "evil.example:" + port},
      {"origin", "http://evil.example"},
      {"sec-fetch-site", "cross-site"},
  };
  // call.headers is a keyed map and cannot hold a name twice, so these cases build an HttpRequest
  // by hand, whose headers are a list of pairs.
  for (const auto& [name, foreign] : repeated) {
    for (const bool foreignFirst : {false, true}) {
      HttpRequest request;
      request.peer = "127.0.0.1:1";
      request.localPort = kTestPort;
      const std::string own = std::string(name) == "host"     ? "127.0.0.1:" + port
                              : std::string(name) == "origin" ? "http://127.0.0.1:" + port
                                                              : "same-origin";
      request.headers = {{"x-requested-with", "XMLHttpRequest"}, {"x-zobrin-key", kTestKey}};
      // A host is added only when host is not the field under test, so the request differs from a
      // page request only in its duplicate.
      if (std::string(name) != "host") request.headers.emplace_back("host", "127.0.0.1:" + port);
      request.headers.emplace_back(name, foreignFirst ? foreign : own);
      request.headers.emplace_back(name, foreignFirst ? own : foreign);
      // admits is asked directly, with the right key, for four kinds of access; each must refuse
      // whichever copy comes first.
      for (const Access access : {Access::page, Access::report, Access::staticFile, Access::devFolder}) {
        EXPECT_FALSE(admits(access, request, kTestKey)) << name << (foreignFirst ? ", foreign first" : ", own first");
      }
      // The path matters only to handleRequest, which must turn the same request into a 403 end to
      // end.
      request.path = "/getVersion";
      EXPECT_EQ(handleRequest(request, ctx).status, 403) << name;
    }
  }
}

TEST_F(ConsoleTest, TheEventRoutesAndTheStaticFilesNeedNoScriptHeader) {
  for (const char* path : {"/newProcess", "/delProcess", "/", "/index.html", "/jquery.js", "/guide"}) {
    Call call{path};
    call.headers.erase("x-requested-with");
    EXPECT_EQ(send(call).status, 200) << path;
    call.peer = "127.0.0.2:9";
    EXPECT_EQ(send(call).status, 403) << path;
  }
  // The reports' work waits in the task queue; once run, the add from /newProcess and the delete
  // from /delProcess cancel out, leaving no browser watched.
  runTasks();
  EXPECT_EQ(ctx.watched.browsers.size(), 0u) << "added, then deleted";
}

// Checks each route's access in both tables: a path listed here must carry the listed access, and
// every other path must be Access::page.
TEST_F(ConsoleTest, EveryRouteIsThePagesButTheEventReportsAndTheFiles) {
  const std::map<std::string_view, Access> notThePages[] = {
      {{"/", Access::staticFile},
       {"/index.html", Access::staticFile},
       {"/jquery.js", Access::staticFile},
       {"/spectre.min.css", Access::staticFile},
       {"/spectre-exp.min.css", Access::staticFile},
       {"/spectre-icons.min.css", Access::staticFile},
       {"/guide", Access::staticFile},
       {"/open", Access::opening},
       {"/newProcess", Access::report},
       {"/delProcess", Access::report}},
      {{"/", Access::devFolder},
       {"/guide", Access::staticFile},
       {"/open", Access::opening},
       {"/newProcess", Access::report},
       {"/delProcess", Access::report}},
  };
  for (const bool devWeb : {false, true}) {
    // The bool indexes the array, false picking the normal table and true the developer one.
    const std::map<std::string_view, Access>& expected = notThePages[devWeb];
    for (const Route& route : routeTable(devWeb)) {
      const auto found = expected.find(route.path);
      EXPECT_EQ(route.access, found == expected.end() ? Access::page : found->second) << route.path;
    }
  }
}

// Every route of both tables, and a path that only the catch-all answers,
// for each refusal its access implies.
TEST_F(ConsoleTest, RefusedRequestsChangeNothing) {
  // The state is seeded so that an admitted request would have something to act on: a target "A"
  // with process a.exe, a running a.exe and a config file.
  setCatalogue(R"({"Targets":[{"SiteName":"A","Process":[{"Name":"a.exe"}]}]})");
  wmi.processes = {Win32_Process{1, "a.exe", "", "", ""}};
  fs.files["/config.json"] = "{}";
  // Copies taken before any request, compared with the context at the end.
  const zobrinConfig settings = ctx.settings;
  const targetData catalogue = ctx.catalogue;
  // What would change something were the request admitted.
  const std::map<std::string_view, FormFields> params = {
      {"/newTarget", {{"target", R"({"SiteName":"X"})"}}},
      {"/delTarget", {{"siteName", "A"}}},
      {"/allStopAndStart", {{"cmd", "stop"}}},
      {"/selectStop", {{"siteNames", R"(["A"])"}}},
      {"/selectStart", {{"siteNames", R"(["A"])"}}},
      {"/getProcess", {{"req", "start"}}},
      {"/saveConfig", {{"cfgjson", R"({"BootRun":true})"}}},
      {"/newProcess", {{"p", "5"}, {"wh", "6"}}},
      {"/delProcess", {{"p", "5"}}},
      {"/open", {{"code", "0123"}}},
  };
  const std::string port = std::to_string(kTestPort);
  const FormFields noCache = {{"Cache-Control", "no-cache"}};
  const std::vector<Access> all = {Access::page, Access::report, Access::opening, Access::staticFile,
                                   Access::devFolder};
  // A key altered at index 63, to show that a near miss is refused as surely as a missing key.
  const std::string otherKey = std::string(kTestKey).replace(63, 1, "0");
  // An empty value removes the page's own field.
  const struct {
    const char* field;  // "peer": the peer's address
    std::string value;
    // Only the accesses listed here must refuse the change; a foreign peer, for one, is not listed
    // for devFolder, which has no peer check.
    std::vector<Access> refusedOn;
  } refusals[] = {
      {"peer", "192.168.0.5:1234", {Access::page, Access::report, Access::opening, Access::staticFile}},
      {"host", "evil.example:" + port, all},
      {"host", "", all},
      {"origin", "http://evil.example", all},
      {"sec-fetch-site", "cross-site", all},
      {"x-requested-with", "", {Access::page}},
      {"x-zobrin-key", "", {Access::page, Access::report}},
      {"x-zobrin-key", otherKey, {Access::page, Access::report}},
  };
  for (const bool devWeb : {false, true}) {
    // The context's mode must match the table under test so that send reaches the same handlers.
    ctx.devWebMode = devWeb;
    std::vector<Route> routes = routeTable(devWeb);
    // A path outside the table is answered by the "/" route, so it is added with that route's
    // access and handler as the catch-all.
    for (const Route& route : routeTable(devWeb)) {
      if (route.path == "/") routes.push_back({"/no/such/file.png", route.access, route.handler});
    }
    // Fails if no "/" route was found, since the catch-all would then go untested.
    ASSERT_GT(routes.size(), routeTable(devWeb).size()) << "a catch-all";
    for (const Route& route : routes) {
      const auto found = params.find(route.path);
      // The page call carries the route's parameters from above, so an admitted call would change
      // something.
      const Call page{std::string(route.path), found == params.end() ? FormFields{} : found->second};
      // The unchanged call must pass the guard, or a 403 below would prove nothing about the
      // change.
      EXPECT_TRUE(admits(route.access, requestFor(page), kTestKey)) << route.path << " unchanged";
      for (const auto& change : refusals) {
        if (std::find(change.refusedOn.begin(), change.refusedOn.end(), route.access) == change.refusedOn.end())
          continue;
        Call call = page;
        if (std::string(change.field) == "peer") {
          call.peer = change.value;
        } else if (change.value.empty()) {
          call.headers.erase(change.field);
        } else {
          call.headers[change.field] = change.value;
        }
        const HttpReply reply = send(call);
        const std::string what = std::string(route.path) + " " + change.field + (devWeb ? ", developer mode" : "");
        EXPECT_EQ(reply.status, 403) << what;
        EXPECT_EQ(reply.body, "Bad Request") << what;
        // The embedded files are not cached, refused or not.
        const FormFields headers = route.access == Access::staticFile ? noCache : FormFields{};
        // A refused reply carries no header except cache-control on the static files, so nothing
        // else goes out with it.
        EXPECT_EQ(reply.headers, headers) << what;
      }
    }
  }
  // Nothing ran, was queried, was shown, was saved or was changed by any refused request, across
  // both tables.
  EXPECT_TRUE(tasks.empty());
  EXPECT_TRUE(runner.calls().empty());
  EXPECT_TRUE(wmi.queries().empty());
  EXPECT_TRUE(notifier.toasts.empty());
  EXPECT_EQ(ctx.catalogue, catalogue);
  EXPECT_EQ(ctx.settings, settings);
  // The config file is still the only file in the folder, and untouched.
  EXPECT_EQ(fs.files.size(), 1u);
  EXPECT_EQ(fs.files["/config.json"], "{}");
  EXPECT_EQ(ctx.snapshot, zobProcess{});
}

// Every listed path returns its embedded file byte for byte, with its type and no-cache. Any other
// path gets the index page, even one that differs only in letter case or a trailing slash.
TEST_F(ConsoleTest, StaticFilesAreTheEmbeddedBytesWithTheirTypes) {
  const struct {
    const char* path;
    std::string_view bytes;
    const char* type;
  } cases[] = {
      {"/", embedded::indexPage(), "text/html; charset=utf-8"},
      {"/index.html", embedded::indexPage(), "text/html; charset=utf-8"},
      {"/jquery.js", embedded::jquery(), "text/javascript; charset=utf-8"},
      {"/spectre.min.css", embedded::spectre(), "text/css; charset=utf-8"},
      {"/spectre-exp.min.css", embedded::spectreExp(), "text/css; charset=utf-8"},
      {"/spectre-icons.min.css", embedded::spectreIcons(), "text/css; charset=utf-8"},
      {"/guide", embedded::guide(), "text/html; charset=utf-8"},
      // Every path outside the table is the page.
      {"/guide/", embedded::indexPage(), "text/html; charset=utf-8"},
      {"/guide.html", embedded::indexPage(), "text/html; charset=utf-8"},
      {"/getConfig/", embedded::indexPage(), "text/html; charset=utf-8"},
      {"/no/such/file.png", embedded::indexPage(), "text/html; charset=utf-8"},
      {"/GETVERSION", embedded::indexPage(), "text/html; charset=utf-8"},
  };
  for (const auto& c : cases) {
    const HttpReply reply = get(c.path);
    EXPECT_EQ(reply.status, 200) << c.path;
    // Compared with == inside EXPECT_TRUE, so a failure does not print whole files.
    EXPECT_TRUE(reply.body == c.bytes) << c.path;
    ASSERT_TRUE(reply.header("content-type")) << c.path;
    EXPECT_EQ(*reply.header("content-type"), c.type) << c.path;
    ASSERT_TRUE(reply.header("cache-control")) << c.path;
    EXPECT_EQ(*reply.header("cache-control"), "no-cache") << c.path;
  }
  // Pins the embedded jQuery's length and first bytes, so a different file fails here.
  EXPECT_EQ(embedded::jquery().size(), 293430u);
  EXPECT_EQ(embedded::jquery().substr(0, 30), "/*!\n * jQuery JavaScript Libra");

  // A refused static file still carries cache-control, as it is set before the guard decides.
  Call refused{"/jquery.js"};
  refused.peer = "127.0.0.2:1";
  const HttpReply reply = send(refused);
  EXPECT_EQ(reply.status, 403);
  EXPECT_EQ(reply.body, "Bad Request");
  ASSERT_TRUE(reply.header("cache-control")) << "set before the guard";
}

// The guide also opens from a file when no console answers: nothing in it
// may point elsewhere.
TEST(EmbeddedGuide, IsOneSelfContainedKoreanPage) {
  // The guide must be one self-contained page. It begins with the doctype, declares UTF-8, has the
  // heading and inlines the first 200 bytes of the spectre sheet. It links, scripts or fetches
  // nothing outside.
  const std::string guide(embedded::guide());
  // rfind from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(guide.rfind("<!DOCTYPE html>", 0), 0u);
  EXPECT_NE(guide.find("<meta charset=\"utf-8\">"), std::string::npos);
  EXPECT_NE(guide.find("<h1>하로비 사용법</h1>"), std::string::npos);
  // The page's own sheet, inlined.
  const std::string_view sheet = embedded::spectre();
  EXPECT_NE(guide.find(sheet.substr(0, 200)), std::string::npos);
  for (const char* outside : {"<link", "<script", "src=\"http", "src=\"/", "url(http"}) {
    EXPECT_EQ(guide.find(outside), std::string::npos) << outside;
  }
  std::size_t pictures = 0;
  // Each search restarts one past the last match, so every "<img " tag is counted once.
  for (std::size_t at = guide.find("<img "); at != std::string::npos; at = guide.find("<img ", at + 1)) {
    ++pictures;
    // 37 is the length of the expected prefix, so every picture must be an inline PNG data URL.
    EXPECT_EQ(guide.compare(at, 37, "<img src=\"data:image/png;base64,iVBOR"), 0) << guide.substr(at, 60);
  }
  EXPECT_GE(pictures, 3u) << "the page's screenshots";
}

// A file of the folder goes out with its extension's type, whatever the
// extension's letter case; any other extension, none, or one that only
// ends like a known one, as bytes to be saved.
TEST_F(ConsoleTest, AServedFileTakesItsExtensionsTypeAndOtherwiseBytes) {
  // Each file is placed under /www with its own name as its body, then fetched without
  // x-requested-with. The type follows only the last extension of the last path part, in any
  // letter case, so "f.js.map" and "dir.css/inside" fall back to bytes.
  ctx.devWebMode = true;
  const std::pair<const char*, const char*> cases[] = {
      {"f.css", "text/css; charset=utf-8"},
      {"f.gif", "image/gif"},
      {"f.htm", "text/html; charset=utf-8"},
      {"f.HTML", "text/html; charset=utf-8"},
      {"f.jpeg", "image/jpeg"},
      {"f.jpg", "image/jpeg"},
      {"f.Js", "text/javascript; charset=utf-8"},
      {"f.json", "application/json"},
      {"f.mjs", "text/javascript; charset=utf-8"},
      {"f.pdf", "application/pdf"},
      {"f.PNG", "image/png"},
      {"f.svg", "image/svg+xml"},
      {"f.wasm", "application/wasm"},
      {"f.webp", "image/webp"},
      {"f.xml", "text/xml; charset=utf-8"},
      {"f.txt", "application/octet-stream"},
      {"f.xhtml", "application/octet-stream"},
      {"f.js.map", "application/octet-stream"},
      {"noextension", "application/octet-stream"},
      {"dir.css/inside", "application/octet-stream"},
  };
  for (const auto& [name, type] : cases) {
    fs.files["/www/" + std::string(name)] = name;
    Call call{"/" + std::string(name)};
    call.headers.erase("x-requested-with");
    const HttpReply reply = send(call);
    ASSERT_EQ(reply.status, 200) << name;
    EXPECT_EQ(reply.body, name);
    ASSERT_TRUE(reply.header("content-type")) << name;
    EXPECT_EQ(*reply.header("content-type"), type) << name;
  }
}

// Developer mode serves /www in place of the embedded files. "/" and "/sub/" give the folder's
// index.html, and a name not in the folder gives a plain 404. Every step out of the folder is also
// a 404: escaped or not, by slash or backslash, or by a drive name or double slash.
TEST_F(ConsoleTest, DeveloperWebModeServesTheFolderAndKeepsTheApi) {
  ctx.devWebMode = true;
  fs.files["/www/index.html"] = "<p>dev page</p>";
  fs.files["/www/jquery.js"] = "dev jquery";
  fs.files["/www/sub/index.html"] = "sub page";
  // /config.json lies outside /www and holds a marker body, so any escape from the folder would
  // show "secret".
  fs.files["/config.json"] = "secret";
  // Win32 takes a backslash for a separator; the folder in memory does not,
  // so it holds the file that the step up would reach under that name.
  fs.files["/www/..\\config.json"] = "secret";
  const struct {
    const char* path;
    int status;
    const char* body;
    const char* type;
  } cases[] = {
      {"/", 200, "<p>dev page</p>", "text/html; charset=utf-8"},
      {"/index.html", 200, "<p>dev page</p>", "text/html; charset=utf-8"},
      {"/jquery.js", 200, "dev jquery", "text/javascript; charset=utf-8"},
      {"/sub/", 200, "sub page", "text/html; charset=utf-8"},
      {"/spectre.min.css", 404, "404 page not found\n", nullptr},
      {"/../config.json", 404, "404 page not found\n", nullptr},
      {"/%2e%2e/config.json", 404, "404 page not found\n", nullptr},
      {"/sub/..%2f..%2fconfig.json", 404, "404 page not found\n", nullptr},
      {"/..%5cconfig.json", 404, "404 page not found\n", nullptr},
      {"/C:%2fwindows", 404, "404 page not found\n", nullptr},
      {"//config.json", 404, "404 page not found\n", nullptr},
  };
  for (const auto& c : cases) {
    Call call{c.path};
    call.headers.erase("x-requested-with");
    call.peer = "127.0.0.2:1";  // the folder is not behind the peer check
    const HttpReply reply = send(call);
    EXPECT_EQ(reply.status, c.status) << c.path;
    EXPECT_EQ(reply.body, c.body) << c.path;
    // Unlike the embedded files, files from the folder carry no cache-control.
    EXPECT_FALSE(reply.header("cache-control")) << c.path;
    // Only served files are checked for a type; the 404 cases carry none to compare.
    if (c.type) {
      EXPECT_EQ(*reply.header("content-type"), c.type) << c.path;
    }
  }
  // The guide stays the embedded one, behind the static files' guard.
  const HttpReply guide = get("/guide");
  EXPECT_EQ(guide.status, 200);
  EXPECT_TRUE(guide.body == embedded::guide());
  Call foreign{"/guide"};
  foreign.peer = "127.0.0.2:1";
  EXPECT_EQ(send(foreign).status, 403);

  // The folder has no peer check but keeps the host check: a foreign host name on "/" is refused.
  Call rebound{"/"};
  rebound.headers["host"] = "evil.example:30111";
  EXPECT_EQ(send(rebound).status, 403) << "named by another host";

  // The API routes keep their guard in this mode.
  EXPECT_EQ(get("/getVersion").body, "1.01");
  Call refused{"/getVersion"};
  refused.peer = "127.0.0.2:1";
  EXPECT_EQ(send(refused).status, 403);
}

// Win32 would open a device, or a file of another name, for each refused
// path; the folder in memory has a file at every one, so only the check
// keeps it from being served.
TEST_F(ConsoleTest, DeveloperWebModeRefusesDeviceNamesAndTrailingDotsAndBlanks) {
  // Device names are refused in any case, with any extension and in any path part: NUL, CON, PRN,
  // AUX, COM or LPT with a digit, CONIN$ and CONOUT$. So are path parts ending in a dot or blank.
  // Names that only begin like a device name are served, and so are a blank inside a name and a
  // leading dot.
  ctx.devWebMode = true;
  const struct {
    const char* path;  // below /www, as the request names it
    const char* file;  // as the folder in memory holds it
    bool served;
  } cases[] = {
      {"/NUL", "NUL", false},
      {"/con", "con", false},
      {"/Prn.txt", "Prn.txt", false},
      {"/aux.html", "aux.html", false},
      {"/sub/COM1", "sub/COM1", false},
      {"/com9.tar.gz", "com9.tar.gz", false},
      {"/LPT1.js", "LPT1.js", false},
      {"/lpt9", "lpt9", false},
      {"/com0", "com0", false},
      {"/COM%C2%B9", "COM\xC2\xB9", false},
      {"/CONIN$", "CONIN$", false},
      {"/conout$.css", "conout$.css", false},
      {"/nul%20.txt", "nul .txt", false},
      {"/NUL/index.html", "NUL/index.html", false},
      {"/aux/", "aux/index.html", false},
      {"/index.html.", "index.html.", false},
      {"/index.html%20", "index.html ", false},
      {"/sub./index.html", "sub./index.html", false},
      {"/sub%20/index.html", "sub /index.html", false},
      {"/console.html", "console.html", true},
      {"/com10.js", "com10.js", true},
      {"/com.js", "com.js", true},
      {"/lpt1a.js", "lpt1a.js", true},
      {"/nul_x.js", "nul_x.js", true},
      {"/auxiliary/a.js", "auxiliary/a.js", true},
      {"/conin.js", "conin.js", true},
      {"/a%20b.js", "a b.js", true},
      {"/.hidden", ".hidden", true},
  };
  // Every file exists before any request, so a 404 can come only from the check.
  for (const auto& c : cases) fs.files[std::string("/www/") + c.file] = c.file;
  for (const auto& c : cases) {
    Call call{c.path};
    call.headers.erase("x-requested-with");
    const HttpReply reply = send(call);
    EXPECT_EQ(reply.status, c.served ? 200 : 404) << c.path;
    // A served file returns its own name as its body; a refused one returns the plain 404 text.
    EXPECT_EQ(reply.body, c.served ? std::string(c.file) : "404 page not found\n") << c.path;
  }
}

}  // namespace

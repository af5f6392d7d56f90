#pragma once

// The console's handlers over the fakes: requests built as the page sends
// them, and the tasks that handlers start kept until the test runs them.

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "console/http_message.h"
#include "console/routes.h"
#include "data/catalogue.h"
#include "tests/native/fake_app.h"

constexpr int kTestPort = 30111;
// The console's key in these tests: 64 hex digits, as the program makes it.
constexpr const char* kTestKey = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

struct Call {
  std::string path;
  FormFields params = {};
  // Header fields in lower case; the page's own are there unless removed,
  // the key among them.
  std::map<std::string, std::string> headers = {
      {"host", "127.0.0.1:30111"}, {"x-requested-with", "XMLHttpRequest"}, {"x-zobrin-key", kTestKey}};
  std::string peer = "127.0.0.1:50000";
  std::string method = "GET";
};

// The query string that carries the fields.
std::string encodeQuery(const FormFields& fields);

class ConsoleFixture : protected FakeApp {
 protected:
  ConsoleFixture() {
    ctx.consolePort = kTestPort;
    ctx.consoleKey = kTestKey;
    ctx.settings.UseWinNoti = true;
    ctx.catalogue.Targets.emplace();
    ctx.startTask = [this](std::function<void()> task) { tasks.push_back(std::move(task)); };
    ctx.exitDelay = std::chrono::milliseconds(0);
  }

  static HttpRequest requestFor(const Call& call) {
    HttpRequest request;
    request.method = call.method;
    request.path = call.path;
    request.query = encodeQuery(call.params);
    for (const auto& [name, value] : call.headers) request.headers.emplace_back(name, value);
    request.peer = call.peer;
    request.localPort = kTestPort;
    readParameters(request);
    return request;
  }
  HttpReply send(const Call& call) { return handleRequest(requestFor(call), ctx); }
  HttpReply get(const std::string& path, FormFields params = {}) { return send(Call{path, std::move(params)}); }

  void runTasks() {
    std::vector<std::function<void()>> now;
    now.swap(tasks);
    for (auto& task : now) task();
  }

  void setCatalogue(const std::string& json) { ctx.catalogue = decodeCatalogue(json).catalogue; }
  std::string savedCatalogue() { return fs.files["/zobrin.json"]; }

  std::vector<std::string> commandLines() {
    std::vector<std::string> lines;
    for (const RunnerCall& c : runner.calls()) lines.push_back(c.commandLine());
    return lines;
  }

  std::vector<std::function<void()>> tasks;
};

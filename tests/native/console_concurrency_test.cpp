// Many clients at once against the real server over the fakes: edits,
// lists, stops with a slow runner, settings and browser reports, with the
// site detection passing beside them. Built once more with
// ThreadSanitizer; there, a race fails the run.
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>

#include "console/console_server.h"
#include "data/catalogue.h"
#include "tests/native/console_fixture.h"
#include "tests/native/http_client.h"
#include "watch/detect.h"

namespace {

using testhttp::Connection;
using testhttp::pageGet;

// Swaps the fixture's queued tasks for real threads, slows each runner call, and lists four
// processes, p0.exe to p3.exe, with ids 1 to 4.
class ConcurrencyTest : public ::testing::Test, protected ConsoleFixture {
 protected:
  ConcurrencyTest() {
    // Tasks run beside the requests and are joined at the end.
    ctx.startTask = [this](std::function<void()> task) {
      std::lock_guard<std::mutex> lock(threadsLock);
      threads.emplace_back(std::move(task));
    };
    runner.respond = [](const RunnerCall&) {
      // Two milliseconds a call keeps stops in flight while other requests arrive.
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      CommandOutput out;
      out.output = "BARAMSOL_ZOBRIN";
      return out;
    };
    for (int i = 0; i < 4; ++i) {
      // For example, i=1 gives id 2, "p1.exe" at C:\p\p1.exe, the process the clients' new targets
      // name.
      wmi.processes.push_back(Win32_Process{static_cast<std::uint32_t>(i + 1), "p" + std::to_string(i) + ".exe",
                                            "C:\\p\\p" + std::to_string(i) + ".exe", "", ""});
    }
  }
  void joinTasks() {
    std::vector<std::thread> done;
    {
      std::lock_guard<std::mutex> lock(threadsLock);
      // Joined outside the lock, so a task that starts another while being joined can still take
      // it; such later threads stay in the list.
      done.swap(threads);
    }
    for (std::thread& t : done) t.join();
  }

  std::mutex threadsLock;
  std::vector<std::thread> threads;
};

TEST_F(ConcurrencyTest, ManyClientsFinishAndTheFilesFollowMemory) {
  ConsoleServer server(ctx);
  // Port 0 lets the system choose one; a false return is taken as success here.
  ASSERT_FALSE(server.listen("127.0.0.1", 0));
  const int port = server.port();
  ctx.consolePort = port;
  std::thread serving([&] { (void)server.serve(); });

  // Each reported browser's window shows one or two of the sites; two more
  // browsers are found by their windows, which come and go, and the window
  // changes are judged on a thread of their own as the hook's are.
  FakeWindowTitles titles;
  FakeWindowList windows;
  for (int p = 0; p < 5; ++p) {
    // Window p belongs to process p; p=1 is titled "S1 S4 - Chrome", p=0 "S0 S5 - Chrome".
    titles.titles[p] = "S" + std::to_string(p) + " S" + std::to_string(5 - p) + " - Chrome";
    windows.setProcess(static_cast<std::uint32_t>(p), {1, "C:\\Chrome\\chrome.exe"});
  }
  for (std::uint32_t p : {7u, 8u}) {
    windows.setProcess(p, {1, "C:\\Edge\\msedge.exe"});
    // Windows 70 and 80 belong to processes 7 and 8, titled "S1 - Edge" and "S2 - Edge".
    titles.titles[p * 10] = "S" + std::to_string(p - 6) + " - Edge";
  }
  BrowserWatch watch(titles, windows);
  ctx.settings.DetectWeb = true;
  // A minute a pass, so that the sites of the window that comes and goes
  // are let go by absence too.
  ctx.settings.ReleaseAfterMinutes.value = 2;
  std::atomic<int> minutes{0};
  // The clock is the pass counter in minutes, so time moves only when detection runs.
  ctx.steadyNow = [&] { return std::chrono::steady_clock::time_point(std::chrono::minutes(minutes.load())); };
  std::atomic<bool> clientsDone{false};
  std::atomic<int> passes{0};
  std::thread detection([&] {
    while (!clientsDone) {
      // Window 80, and with it S2, shows on one pass in four, so it is gone three minutes at a
      // stretch, past the two-minute release.
      if (passes % 4 == 0) {
        windows.setWindows({{70, 7}, {80, 8}});
      } else {
        windows.setWindows({{70, 7}});
      }
      ++minutes;
      detectSitePass(ctx, watch);
      ++passes;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  std::thread windowChanges([&] {
    for (std::uint64_t n = 0; !clientsDone; ++n) {
      (void)watch.windows.concernsBrowsers({WindowChange::renamed, 70 + n % 20, static_cast<std::uint32_t>(n % 9)});
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });

  constexpr int kClients = 12;
  constexpr int kRequests = 60;
  std::atomic<int> failures{0};
  std::vector<std::thread> clients;
  for (int id = 0; id < kClients; ++id) {
    clients.emplace_back([&, id] {
      // Seeded by client id, so each client sends the same sequence on every run.
      std::mt19937 random(static_cast<unsigned>(id));
      Connection c(port);
      for (int n = 0; n < kRequests; ++n) {
        const std::string site = "S" + std::to_string(random() % 6);
        std::string target;
        // Twelve ways: adding a target has two of them, and every value from 11 up edits
        // processes.
        switch (random() % 12) {
          case 0:
          case 1:
            target = "/newTarget?" +
                     encodeQuery({{"target", R"({"SiteName":")" + site +
                                                 R"(","Process":[{"Name":"p1.exe","CommandLine":"C:\\p\\p1.exe"}]})"}});
            break;
          case 2:
            target = "/delTarget?" + encodeQuery({{"siteName", site}});
            break;
          case 3:
            target = "/getTargetList";
            break;
          case 4:
            target = "/selectStop?" + encodeQuery({{"siteNames", R"([")" + site + R"("])"}});
            break;
          case 5:
            target = "/selectStart?" + encodeQuery({{"siteNames", R"([")" + site + R"("])"}});
            break;
          case 6:
            target = "/saveConfig?" + encodeQuery({{"cfgjson", std::string(R"({"DetectWeb":true,"BootRun":)") +
                                                                   (random() % 2 ? "true" : "false") +
                                                                   R"(,"ReleaseAfterMinutes":2})"}});
            break;
          case 7:
            target = "/getConfig";
            break;
          case 8:
            target = "/getWatch";
            break;
          case 9:
            target = "/setSiteUrl?" + encodeQuery({{"site", site}, {"url", "https://" + site + ".kr/"}});
            break;
          case 10:
            target = "/setFavorite?" + encodeQuery({{"site", site}, {"on", random() % 2 ? "1" : "0"}});
            break;
          default: {
            const std::string p = std::to_string(random() % 5);
            // For example p=3 gives "/newProcess?p=3&wh=3".
            target = (random() % 2 ? "/newProcess?p=" : "/delProcess?p=") + p + "&wh=" + p;
            break;
          }
        }
        const auto reply = c.roundTrip(pageGet(port, target));
        // A dropped connection counts as a failure just as any status but 200 does.
        if (!reply || reply->result_int() != 200) ++failures;
      }
    });
  }
  for (std::thread& t : clients) t.join();
  // Set only after every client is joined, so detection and window changes run beside all
  // requests.
  clientsDone = true;
  detection.join();
  windowChanges.join();
  server.stop();
  serving.join();
  // Tasks are joined last, after the server has stopped, since handlers can start them until then.
  joinTasks();

  EXPECT_EQ(failures.load(), 0);
  EXPECT_GT(passes.load(), 0);
  std::lock_guard<std::mutex> lock(ctx.catalogueLock);
  // Under the lock, the stored catalogue must be exactly the encoding of the one in memory.
  EXPECT_EQ(savedCatalogue(), encodeCatalogue(ctx.catalogue));
  std::lock_guard<std::mutex> settings(ctx.settingsLock);
  EXPECT_EQ(decodeConfigStrict(fs.files["/config.json"]).value, ctx.settings);
}

}  // namespace

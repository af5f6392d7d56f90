// The library's start and stop, each in a probe process of its own: the
// start sets the process's COM security, which a process can do only once
// and only before it first uses COM across apartments, as this one has.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>

#include "control/command_runner_win.h"
#include "tests/win/test_env.h"

namespace {

// What the probe printed; a failed probe fails the test.
nlohmann::json probe(const CommandArguments& args) {
  WinCommandRunner runner;
  const CommandOutput run = runner.execCommandOutput(windowsPath("ZOBRIN_EVENT_PROBE"), args);
  EXPECT_FALSE(run.error) << run.error.text() << ": " << run.output;
  const nlohmann::json result = nlohmann::json::parse(run.output, nullptr, false);
  EXPECT_TRUE(result.is_object()) << run.output;
  return result.is_object() ? result : nlohmann::json::object();
}

constexpr const char* kOk = "0x00000000";

TEST(ProcessEventStart, UnderWineTheStartFailsIsUndoneAndTheProcessRunsOn) {
  // The library as built, loaded by its full path: stopped before its
  // start and twice after it, then started and stopped again.
  const nlohmann::json library = probe({"--dll", windowsPath("ZOBRIN_EVENT_LIBRARY")});
  EXPECT_EQ(library.value("init", -1), 1) << "Wine delivers no process events";
  EXPECT_EQ(library.value("initAgain", -1), 1) << "a start after a stop ends the same way";
  EXPECT_EQ(library.value("comAfter", ""), kOk)
      << "the failed start left COM: the thread could join a single-threaded apartment";
  EXPECT_EQ(library.value("wmi", false), true) << "WMI still answers the process afterwards";

  // The same start from the parts says where it stopped: every step up to
  // the unsecured apartments works under Wine.
  const nlohmann::json parts = probe({"--steps"});
  std::cout << "[ start    ] under Wine: " << parts.dump() << "\n";
  const std::string step = parts.value("step", "");
  EXPECT_TRUE(step == "createApartment" || step == "createStub" || step == "queryStubSink" || step == "subscribe")
      << step;
  EXPECT_EQ(parts.value("comAfter", ""), kOk);
}

TEST(ProcessEventStart, AProcessWhoseComSecurityIsSetAlreadyIsNotWatched) {
  const nlohmann::json library = probe({"--dll", windowsPath("ZOBRIN_EVENT_LIBRARY"), "--security-first"});
  EXPECT_EQ(library.value("securityFirst", ""), kOk) << "the probe set the security itself";
  EXPECT_EQ(library.value("init", -1), 1);
  EXPECT_EQ(library.value("comAfter", ""), kOk) << "its own COM use was balanced";
  EXPECT_EQ(library.value("wmi", false), true);

  const nlohmann::json parts = probe({"--steps", "--security-first"});
  std::cout << "[ start    ] with the security set first: " << parts.dump() << "\n";
  const std::string step = parts.value("step", "");
  if (step == "setSecurity") {
    EXPECT_EQ(parts.value("hr", ""), "0x80010119") << "RPC_E_TOO_LATE, as Windows answers";
  } else {
    // Wine 8 takes a second CoInitializeSecurity without complaint; the
    // start then stops where it always stops under Wine.
    EXPECT_EQ(step, "createApartment");
  }
  EXPECT_EQ(parts.value("comAfter", ""), kOk);
}

}  // namespace

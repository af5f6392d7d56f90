// The logon task's definition through the task scheduler's COM interface,
// for real under Wine. Wine's scheduler keeps a task's settings in the file
// it writes (system32\Tasks\NAME) but drops its trigger, principal and
// action, so those are checked only against the definition's text.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "app/startup_task.h"
#include "app/startup_win.h"
#include "data/file_system_win.h"
#include "win/win_text_win.h"

namespace {

std::wstring taskFile(const std::wstring& name) {
  wchar_t system[MAX_PATH] = {};
  ::GetSystemDirectoryW(system, MAX_PATH);
  return std::wstring(system) + L"\\Tasks\\" + name;
}

// The file as text: UTF-16 after a byte-order mark, else UTF-8.
std::optional<std::string> readTaskFile(const std::wstring& path) {
  const std::optional<std::string> raw = WinFileSystem().readFile(narrow(path));
  if (!raw) return std::nullopt;
  if (raw->size() >= 2 && static_cast<unsigned char>((*raw)[0]) == 0xFF &&
      static_cast<unsigned char>((*raw)[1]) == 0xFE) {
    std::wstring wide((raw->size() - 2) / 2, L'\0');
    std::memcpy(wide.data(), raw->data() + 2, wide.size() * 2);
    return narrow(wide);
  }
  return raw;
}

TEST(TaskScheduler, TheDefinitionIsRegisteredFoundReplacedAndDeletedByName) {
  const std::string name = "ZOBRIN_TEST_TASK_" + std::to_string(::GetCurrentProcessId());
  WinTaskScheduler scheduler;
  EXPECT_FALSE(scheduler.hasTask(name));
  EXPECT_TRUE(scheduler.deleteTask(name)) << "a missing task cannot be deleted";

  const std::string definition = startUpTaskDefinition(R"(C:\Program Files\하로비\ZOBRIN.exe)");
  const Error registered = scheduler.registerTask(name, definition);
  ASSERT_FALSE(registered) << registered.text();
  EXPECT_TRUE(scheduler.hasTask(name));
  EXPECT_FALSE(scheduler.hasTask(name + "_OTHER")) << "asked for by its whole name";

  const std::optional<std::string> kept = readTaskFile(taskFile(widen(name)));
  ASSERT_TRUE(kept) << "the scheduler keeps the task in its folder";
  for (const char* setting : {"<ExecutionTimeLimit>PT0S</ExecutionTimeLimit>",
                              "<DisallowStartIfOnBatteries>false</DisallowStartIfOnBatteries>",
                              "<StopIfGoingOnBatteries>false</StopIfGoingOnBatteries>",
                              "<MultipleInstancesPolicy>Parallel</MultipleInstancesPolicy>",
                              "<Priority>4</Priority>"}) {
    EXPECT_NE(kept->find(setting), std::string::npos) << setting << " in\n" << *kept;
  }

  // Wine drops the action, so the command reads back as unknown there; the
  // removal at start-up then goes by the folder's settings.
  const std::optional<std::string> command = scheduler.taskCommand(name);
  std::printf("[measured] the registered task's command reads back as %s\n",
              command ? command->c_str() : "(unknown)");
  if (command) EXPECT_EQ(*command, R"(C:\Program Files\하로비\ZOBRIN.exe)");
  EXPECT_FALSE(scheduler.taskCommand(name + "_OTHER")) << "no such task";

  // Registered again over itself, as every start with BootRun on does.
  EXPECT_FALSE(scheduler.registerTask(name, definition));
  EXPECT_TRUE(scheduler.hasTask(name));

  EXPECT_FALSE(scheduler.deleteTask(name));
  EXPECT_FALSE(scheduler.hasTask(name));
  EXPECT_FALSE(readTaskFile(taskFile(widen(name))));
}

TEST(TaskScheduler, ADefinitionTheSchedulerCannotReadIsAFailureAndLeavesNoTask) {
  const std::string name = "ZOBRIN_TEST_BROKEN_" + std::to_string(::GetCurrentProcessId());
  WinTaskScheduler scheduler;
  const Error e = scheduler.registerTask(name, "<Task><Settings>");
  EXPECT_TRUE(e);
  EXPECT_NE(e.text().find("register the task " + name), std::string::npos) << e.text();
  EXPECT_FALSE(scheduler.hasTask(name));
}

}  // namespace

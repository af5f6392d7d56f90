#pragma once

// An application context over the fakes, for tests that need all of them.

#include "app/app_context.h"
#include "tests/native/fake_inventory.h"
#include "tests/native/fakes.h"
#include "tests/native/memory_fs.h"

struct FakeApp {
  MemoryFileSystem fs;
  FakeRunner runner;
  FakeNotifier notifier;
  FakeWmi wmi;
  FakeInstalledPrograms installed;
  AppContext ctx{fs, runner, notifier, wmi, installed};
};

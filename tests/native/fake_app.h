#pragma once

// An application context over the fakes, for tests that need all of them.

#include "context/app_context.h"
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

// Whether another thread holds both the catalogue lock and the browser lock
// (tried from a runner's or notifier's callback).
inline bool catalogueAndBrowsersLocked(AppContext& ctx) {
  const bool catalogueFree = ctx.catalogueLock.try_lock();
  if (catalogueFree) ctx.catalogueLock.unlock();
  const bool browsersFree = ctx.browserLock.try_lock();
  if (browsersFree) ctx.browserLock.unlock();
  return !catalogueFree && !browsersFree;
}

// The end of a watch, which Wine never reaches for real since its start
// fails before any subscription: fakes of the WMI interfaces write down
// what is cancelled and released, in order, and a job of the worker's
// shows when the worker ends.
#include <gtest/gtest.h>
#include <windows.h>
// wbemidl.h builds on the COM declarations of windows.h.
#include <objbase.h>
#include <wbemidl.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ProcessEventDLL/event_worker.h"
#include "ProcessEventDLL/watch_context_win.h"
#include "tests/win/process_event_actions.h"

namespace {

using Log = std::vector<std::string>;

// IUnknown for the fakes: each Release is written down under the fake's
// name. The test owns the objects; the context gets the test's reference.
template <class Interface>
class Recorded : public Interface {
 public:
  Recorded(std::string name, Log& log) : name_(std::move(name)), log_(log) {}
  const std::string& name() const { return name_; }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) override {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override {
    log_.push_back("release " + name_);
    return 1;
  }

 protected:
  Log& log() { return log_; }

 private:
  std::string name_;
  Log& log_;
};

class FakeStubSink final : public Recorded<IWbemObjectSink> {
 public:
  using Recorded::Recorded;
  HRESULT STDMETHODCALLTYPE Indicate(LONG, IWbemClassObject**) override { return WBEM_S_NO_ERROR; }
  HRESULT STDMETHODCALLTYPE SetStatus(LONG, HRESULT, BSTR, IWbemClassObject*) override { return WBEM_S_NO_ERROR; }
};

class FakeServices final : public Recorded<IWbemServices> {
 public:
  using Recorded::Recorded;
  HRESULT STDMETHODCALLTYPE CancelAsyncCall(IWbemObjectSink* sink) override {
    log().push_back("cancel " + static_cast<FakeStubSink*>(sink)->name());
    if (afterCancel) afterCancel();
    return WBEM_S_NO_ERROR;
  }
  std::function<void()> afterCancel;
  HRESULT STDMETHODCALLTYPE OpenNamespace(const BSTR, LONG, IWbemContext*, IWbemServices**,
                                          IWbemCallResult**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE QueryObjectSink(LONG, IWbemObjectSink**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetObject(const BSTR, LONG, IWbemContext*, IWbemClassObject**, IWbemCallResult**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetObjectAsync(const BSTR, LONG, IWbemContext*, IWbemObjectSink*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE PutClass(IWbemClassObject*, LONG, IWbemContext*, IWbemCallResult**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE PutClassAsync(IWbemClassObject*, LONG, IWbemContext*, IWbemObjectSink*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE DeleteClass(const BSTR, LONG, IWbemContext*, IWbemCallResult**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE DeleteClassAsync(const BSTR, LONG, IWbemContext*, IWbemObjectSink*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE CreateClassEnum(const BSTR, LONG, IWbemContext*, IEnumWbemClassObject**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE CreateClassEnumAsync(const BSTR, LONG, IWbemContext*, IWbemObjectSink*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE PutInstance(IWbemClassObject*, LONG, IWbemContext*, IWbemCallResult**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE PutInstanceAsync(IWbemClassObject*, LONG, IWbemContext*, IWbemObjectSink*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE DeleteInstance(const BSTR, LONG, IWbemContext*, IWbemCallResult**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE DeleteInstanceAsync(const BSTR, LONG, IWbemContext*, IWbemObjectSink*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE CreateInstanceEnum(const BSTR, LONG, IWbemContext*, IEnumWbemClassObject**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE CreateInstanceEnumAsync(const BSTR, LONG, IWbemContext*, IWbemObjectSink*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE ExecQuery(const BSTR, const BSTR, LONG, IWbemContext*, IEnumWbemClassObject**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE ExecQueryAsync(const BSTR, const BSTR, LONG, IWbemContext*, IWbemObjectSink*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE ExecNotificationQuery(const BSTR, const BSTR, LONG, IWbemContext*,
                                                  IEnumWbemClassObject**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE ExecNotificationQueryAsync(const BSTR, const BSTR, LONG, IWbemContext*,
                                                       IWbemObjectSink*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE ExecMethod(const BSTR, const BSTR, LONG, IWbemContext*, IWbemClassObject*,
                                       IWbemClassObject**, IWbemCallResult**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE ExecMethodAsync(const BSTR, const BSTR, LONG, IWbemContext*, IWbemClassObject*,
                                            IWbemObjectSink*) override {
    return E_NOTIMPL;
  }
};

class FakeLocator final : public Recorded<IWbemLocator> {
 public:
  using Recorded::Recorded;
  HRESULT STDMETHODCALLTYPE ConnectServer(const BSTR, const BSTR, const BSTR, const BSTR, LONG, const BSTR,
                                          IWbemContext*, IWbemServices**) override {
    return E_NOTIMPL;
  }
};

class FakeApartment final : public Recorded<IUnsecuredApartment> {
 public:
  using Recorded::Recorded;
  HRESULT STDMETHODCALLTYPE CreateObjectStub(IUnknown*, IUnknown**) override { return E_NOTIMPL; }
};

// A context as a start leaves it once both kinds are set up. The sinks are
// real: the test keeps a reference of its own to see the context's go.
class ProcessEventStop : public ::testing::Test {
 protected:
  ProcessEventStop() {
    creationSink->AddRef();
    deletionSink->AddRef();
  }
  ~ProcessEventStop() override {
    // Whatever the test left in the context goes before the fakes do.
    cancelAndRelease(context, false, false);
    creationSink->Release();
    deletionSink->Release();
  }

  void fill() {
    context.locator.reset(&locator);
    context.services.reset(&services);
    context.creationApartment.reset(&creationApartment);
    context.deletionApartment.reset(&deletionApartment);
    context.creationSink.reset(creationSink);
    creationSink->AddRef();
    context.deletionSink.reset(deletionSink);
    deletionSink->AddRef();
    context.creationStub.reset(&creationStub);
    context.deletionStub.reset(&deletionStub);
    context.creationStubSink.reset(&creationStubSink);
    context.deletionStubSink.reset(&deletionStubSink);
  }
  // What the context holds, as the last releases of both real sinks would show.
  bool sinksHeld() {
    creationSink->AddRef();
    deletionSink->AddRef();
    return creationSink->Release() > 1 && deletionSink->Release() > 1;
  }
  static Log withReleases(Log log) {
    for (const char* r : {"release services", "release locator", "release creation apartment", "release creation stub",
                          "release creation stub sink", "release deletion apartment", "release deletion stub",
                          "release deletion stub sink"}) {
      log.push_back(r);
    }
    return log;
  }
  bool empty() const {
    return !context.locator && !context.services && !context.creationApartment && !context.deletionApartment &&
           !context.creationSink && !context.deletionSink && !context.creationStub && !context.deletionStub &&
           !context.creationStubSink && !context.deletionStubSink;
  }

  Log log;
  FakeLocator locator{"locator", log};
  FakeServices services{"services", log};
  FakeApartment creationApartment{"creation apartment", log};
  FakeApartment deletionApartment{"deletion apartment", log};
  Recorded<IUnknown> creationStub{"creation stub", log};
  Recorded<IUnknown> deletionStub{"deletion stub", log};
  FakeStubSink creationStubSink{"creation stub sink", log};
  FakeStubSink deletionStubSink{"deletion stub sink", log};
  EventSink* creationSink = new EventSink(30111, EventKind::creation, std::make_shared<EventWorker>());
  EventSink* deletionSink = new EventSink(30111, EventKind::deletion, std::make_shared<EventWorker>());
  ProcessEventContext context;
};

TEST_F(ProcessEventStop, AnUndoneStartCancelsOnlyWhatWasAcceptedAndReleasesInOrder) {
  struct Case {
    bool creationAccepted;
    bool deletionAccepted;
    Log cancels;
  };
  const Case cases[] = {
      {false, false, {}},
      {true, false, {"cancel creation stub sink"}},
      {false, true, {"cancel deletion stub sink"}},
  };
  for (const Case& c : cases) {
    fill();
    log.clear();
    cancelAndRelease(context, c.creationAccepted, c.deletionAccepted);
    EXPECT_EQ(log, withReleases(c.cancels));
    EXPECT_TRUE(empty());
    EXPECT_FALSE(sinksHeld());
  }
}

TEST_F(ProcessEventStop, AStopCancelsBothReleasesEverythingInOrderAndLeavesCom) {
  fill();
  context.running = 1;
  HRESULT afterwards = E_FAIL;
  // On a thread of its own, so that its COM use is the stop's alone.
  std::thread([&] {
    ASSERT_TRUE(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    stopWatching(context);
    afterwards = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (SUCCEEDED(afterwards)) ::CoUninitialize();
  }).join();

  EXPECT_EQ(log, withReleases({"cancel creation stub sink", "cancel deletion stub sink"}));
  EXPECT_TRUE(empty());
  EXPECT_FALSE(sinksHeld());
  EXPECT_EQ(context.running, 0);
  EXPECT_EQ(afterwards, S_OK) << "the thread left COM";

  // A context whose start failed, or that stopped already, is left alone.
  fill();
  log.clear();
  stopWatching(context);
  EXPECT_EQ(log, Log{});
  EXPECT_FALSE(empty());
}

TEST_F(ProcessEventStop, AStopEndsTheWorkerAfterTheCancelsWaitingForItsRunningEventAndDroppingTheRest) {
  fill();
  context.running = 1;
  ASSERT_TRUE(context.worker->start());
  Gate running;
  Gate cancelled;
  int cancels = 0;
  services.afterCancel = [&] {
    if (++cancels == 2) cancelled.open();
  };
  Log seenByTheJob;
  bool jobEnded = false;
  bool queuedRan = false;
  ASSERT_TRUE(context.worker->post([&] {
    running.open();
    // The stop writes nothing more down until the worker has ended.
    if (cancelled.wait()) seenByTheJob = log;
    jobEnded = true;
  }));
  ASSERT_TRUE(context.worker->post([&] { queuedRan = true; }));
  ASSERT_TRUE(running.wait());
  std::thread([&] {
    ASSERT_TRUE(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    stopWatching(context);
  }).join();

  EXPECT_TRUE(jobEnded) << "the stop waited for the event that the worker handled";
  EXPECT_EQ(seenByTheJob, (Log{"cancel creation stub sink", "cancel deletion stub sink"}))
      << "both subscriptions were cancelled while the worker still ran";
  EXPECT_FALSE(queuedRan) << "the queued event was dropped";
  EXPECT_EQ(log, withReleases({"cancel creation stub sink", "cancel deletion stub sink"}));
  EXPECT_FALSE(context.worker->post([] {})) << "the worker refuses events after the stop";

  // The context's worker starts again, as the next start's does.
  ASSERT_TRUE(context.worker->start());
  EXPECT_TRUE(drain(*context.worker));
}

}  // namespace

namespace {

TEST(ProcessEventQueries, TheFiveBrowsersByNameInBothQueries) {
  EXPECT_EQ(browserEventQuery(L"__InstanceCreationEvent"),
            L"SELECT * FROM __InstanceCreationEvent WITHIN 1 WHERE TargetInstance ISA 'Win32_Process' AND ( "
            L"TargetInstance.Name='chrome.exe' OR TargetInstance.Name='firefox.exe' OR "
            L"TargetInstance.Name='iexplore.exe' OR TargetInstance.Name='whale.exe' OR "
            L"TargetInstance.Name='msedge.exe' )");
  EXPECT_EQ(browserEventQuery(L"__InstanceDeletionEvent"),
            L"SELECT * FROM __InstanceDeletionEvent WITHIN 1 WHERE TargetInstance ISA 'Win32_Process' AND ( "
            L"TargetInstance.Name='chrome.exe' OR TargetInstance.Name='firefox.exe' OR "
            L"TargetInstance.Name='iexplore.exe' OR TargetInstance.Name='whale.exe' OR "
            L"TargetInstance.Name='msedge.exe' )");
}

}  // namespace

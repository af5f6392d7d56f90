// The event library's parts that need no WMI: the report addresses, the
// window test, and the handling of a delivery over fake WMI objects, which
// the sink hands to the worker.
#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ProcessEventDLL/browser_window_win.h"
#include "ProcessEventDLL/event_delivery_win.h"
#include "ProcessEventDLL/event_sink_win.h"
#include "ProcessEventDLL/event_worker.h"
#include "ProcessEventDLL/report_address_win.h"
#include "tests/win/fake_wbem_object.h"
#include "tests/win/loopback_listener.h"
#include "tests/win/process_event_actions.h"
#include "win/com_ptr_win.h"

namespace {

HWND handle(std::uintptr_t bits) { return reinterpret_cast<HWND>(bits); }

TEST(ProcessEventAddress, FormatsBothReportsWithSignedLow32BitValues) {
  struct Case {
    EventKind kind;
    int port;
    LONG processId;
    std::uintptr_t window;
    std::int64_t seconds;
    const wchar_t* expected;
  };
  const Case cases[] = {
      {EventKind::creation, 30111, 4321, 0x000A01B2, 1700000000,
       L"http://127.0.0.1:30111/newProcess?p=4321&wh=655794&dn=1700000000"},
      {EventKind::deletion, 30111, 4321, 0x000A01B2, 1700000000,
       L"http://127.0.0.1:30111/delProcess?p=4321&dn=1700000000"},
      // A handle whose low 32 bits have the top bit set, and higher bits that do not count.
      {EventKind::creation, 1, 8, 0x80001234, 0, L"http://127.0.0.1:1/newProcess?p=8&wh=-2147478988&dn=0"},
      {EventKind::creation, 65535, 8, 0x7FFFFFFF00000010ull, 0, L"http://127.0.0.1:65535/newProcess?p=8&wh=16&dn=0"},
      // A process id with the top bit set is written signed; so is a time past 2038.
      {EventKind::deletion, 30111, static_cast<LONG>(0xFFFFFFF0u), 0, 2147483648ll,
       L"http://127.0.0.1:30111/delProcess?p=-16&dn=-2147483648"},
      {EventKind::creation, 30111, 0, 0, 4294967296ll + 5, L"http://127.0.0.1:30111/newProcess?p=0&wh=0&dn=5"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(reportAddress(c.kind, c.port, c.processId, handle(c.window), c.seconds), c.expected);
  }
}

TEST(ProcessEventWindow, OnlyAVisibleCaptionedUnownedWindowIsACandidate) {
  const HWND desktop = handle(0x10010);
  const HWND owner = handle(0x20020);
  const LONG visible = WS_VISIBLE;
  struct Case {
    HWND parent;
    LONG style;
    bool candidate;
  };
  const Case cases[] = {
      {desktop, static_cast<LONG>(WS_OVERLAPPEDWINDOW) | visible, true},
      {nullptr, static_cast<LONG>(WS_OVERLAPPEDWINDOW) | visible, true},
      {nullptr, static_cast<LONG>(WS_BORDER) | visible, true},  // one caption bit is enough
      {nullptr, static_cast<LONG>(WS_DLGFRAME) | visible, true},
      {nullptr, static_cast<LONG>(WS_POPUP | WS_CAPTION) | visible, true},
      {owner, static_cast<LONG>(WS_POPUP | WS_CAPTION) | visible, false},  // an owned popup
      {nullptr, static_cast<LONG>(WS_OVERLAPPEDWINDOW), false},            // hidden
      {nullptr, static_cast<LONG>(WS_POPUP | WS_THICKFRAME) | visible, false},
      {desktop, visible, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isBrowserWindowCandidate(c.parent, desktop, c.style), c.candidate)
        << std::hex << "parent " << c.parent << " style 0x" << c.style;
  }
}

// Events over fake objects: each event holds its target instance the way
// the test asks, and every call of the two actions is written down. The
// sinks hand their events to a worker of the fixture's.
class ProcessEventDelivery : public ::testing::Test {
 protected:
  static constexpr int kPort = 30111;

  ProcessEventDelivery() {
    FakeWbemObject::makeProcess(targets[0], 101);
    FakeWbemObject::makeProcess(targets[1], 102);
    FakeWbemObject::makeProcess(targets[2], 103);
    FakeWbemObject::makeProcess(targets[3], 104);
    targets[3].failGet(L"ProcessID");
    FakeWbemObject::makeProcess(targets[4], 105);
    targets[4].failGet(L"Name");
    FakeWbemObject::makeProcess(targets[5], 106);
    targets[5].refuseClassObject();

    events[0].holdObject(L"TargetInstance", targets[0].asClassObject());
    // events[1] has no TargetInstance at all.
    events[2].holdObject(L"TargetInstance", targets[3].asClassObject());
    events[3].holdDispatch(L"TargetInstance", &targets[1]);
    events[4].holdObject(L"TargetInstance", targets[4].asClassObject());
    VARIANT null;
    null.vt = VT_NULL;
    events[5].set(L"TargetInstance", null);
    events[6].holdObject(L"TargetInstance", targets[5].asClassObject());
    events[7].holdObject(L"TargetInstance", targets[2].asClassObject());
    for (FakeWbemObject& e : events) array.push_back(e.asClassObject());
  }
  void SetUp() override { ASSERT_TRUE(worker->start()); }
  // Before the fakes and the log go: no job may run after them.
  void TearDown() override { worker->stop(); }

  com_ptr<EventSink> sink(EventKind kind, DeliveryActions actions) {
    EventSink* made = new EventSink(kPort, kind, worker, std::move(actions));
    made->AddRef();
    return com_ptr<EventSink>(made);
  }

  std::vector<LONG> references() const {
    std::vector<LONG> counts;
    for (const FakeWbemObject& o : targets) counts.push_back(o.references());
    for (const FakeWbemObject& o : events) counts.push_back(o.references());
    return counts;
  }

  // Declared before the events, which hold references to them, so that they go last.
  FakeWbemObject targets[6];
  FakeWbemObject events[8];
  std::vector<IWbemClassObject*> array;
  ActionLog log;
  std::shared_ptr<EventWorker> worker = std::make_shared<EventWorker>();
};

// The events of one delivery, each with a target process of its own.
class FakeDelivery {
 public:
  // No command line at all, as for the fixture's events.
  void add(LONG processId) { target(processId); }
  // A command line; null gives VT_NULL.
  void add(LONG processId, const wchar_t* commandLine) { target(processId).setCommandLine(commandLine); }

  LONG count() const { return static_cast<LONG>(array_.size()); }
  IWbemClassObject** objects() { return array_.data(); }

 private:
  FakeWbemObject& target(LONG processId) {
    FakeWbemObject& t = *targets_.emplace_back(std::make_unique<FakeWbemObject>());
    FakeWbemObject::makeProcess(t, processId);
    FakeWbemObject& e = *events_.emplace_back(std::make_unique<FakeWbemObject>());
    e.holdObject(L"TargetInstance", t.asClassObject());
    array_.push_back(e.asClassObject());
    return t;
  }

  // The targets go last: the events hold references to them.
  std::vector<std::unique_ptr<FakeWbemObject>> targets_;
  std::vector<std::unique_ptr<FakeWbemObject>> events_;
  std::vector<IWbemClassObject*> array_;
};

constexpr const wchar_t* kChrome = L"\"C:\\Program Files\\Google\\Chrome\\Application\\chrome.exe\"";

TEST_F(ProcessEventDelivery, HandlesReadableEventsInOrderOnTheWorkerAndSkipsTheRest) {
  struct Case {
    EventKind kind;
    DWORD withWindow;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {EventKind::creation, 102, {"find 101", "find 102", "new 102 port 30111 window 2147488308", "find 103"}},
      {EventKind::creation, 0, {"find 101", "find 102", "find 103"}},
      // An ended process is reported at once, without a window search.
      {EventKind::deletion,
       102,
       {"del 101 port 30111 window 0", "del 102 port 30111 window 0", "del 103 port 30111 window 0"}},
  };
  const std::vector<LONG> before = references();
  for (const Case& c : cases) {
    log.clear();
    const com_ptr<EventSink> s = sink(c.kind, recordingActions(log, {c.withWindow}));
    EXPECT_EQ(s.get()->Indicate(static_cast<LONG>(array.size()), array.data()), WBEM_S_NO_ERROR);
    EXPECT_EQ(references(), before) << "every reference taken was given back before the call returned";
    ASSERT_TRUE(drain(*worker));
    EXPECT_EQ(log.calls(), c.calls);
    const std::vector<DWORD> threads = log.threads();
    EXPECT_EQ(threads, std::vector<DWORD>(threads.size(), threads.front())) << "one thread";
    EXPECT_NE(threads.front(), ::GetCurrentThreadId()) << "the worker's, not WMI's";
  }
}

TEST_F(ProcessEventDelivery, TheSinkReturnsWhileTheLookAndTheReportAreHeldAndTheyFollowInOrder) {
  Gate look;
  Gate report;
  const DeliveryActions actions = recordingActions(log, {101, 102, 103}, &look, &report);
  const com_ptr<EventSink> creations = sink(EventKind::creation, actions);
  const com_ptr<EventSink> deletions = sink(EventKind::deletion, actions);
  FakeDelivery started;
  started.add(101, kChrome);
  started.add(102, (std::wstring(kChrome) + L" --type=renderer").c_str());
  started.add(103);
  FakeDelivery ended;
  ended.add(101, kChrome);

  EXPECT_EQ(creations.get()->Indicate(started.count(), started.objects()), WBEM_S_NO_ERROR);
  // The look has begun, and waits for the test.
  ASSERT_TRUE(log.waitFor(1));
  EXPECT_EQ(deletions.get()->Indicate(ended.count(), ended.objects()), WBEM_S_NO_ERROR);
  EXPECT_EQ(log.calls(), std::vector<std::string>{"find 101"}) << "both calls returned while the look was held";

  look.open();
  ASSERT_TRUE(log.waitFor(2));
  EXPECT_EQ(creations.get()->Indicate(ended.count(), ended.objects()), WBEM_S_NO_ERROR);
  EXPECT_EQ(log.calls(), (std::vector<std::string>{"find 101", "new 101 port 30111 window 2147488308"}))
      << "a call returned while the report was held";

  report.open();
  ASSERT_TRUE(drain(*worker));
  EXPECT_EQ(log.calls(),
            (std::vector<std::string>{"find 101", "new 101 port 30111 window 2147488308", "find 103",
                                      "new 103 port 30111 window 2147488308", "del 101 port 30111 window 0", "find 101",
                                      "new 101 port 30111 window 2147488308"}));

  // A delivery that comes once the worker has stopped is dropped.
  worker->stop();
  EXPECT_EQ(deletions.get()->Indicate(ended.count(), ended.objects()), WBEM_S_NO_ERROR);
  EXPECT_EQ(log.calls().size(), 7u);
}

TEST_F(ProcessEventDelivery, ABrowsersChildProcessesAreNeitherLookedForNorReportedItsOwnProcessIs) {
  const std::wstring chrome = kChrome;
  struct Case {
    LONG processId;
    std::optional<std::wstring> commandLine;  // nothing: VT_NULL
    bool child;
  };
  const Case cases[] = {
      {201, chrome, false},
      {202, chrome + L" --type=renderer --field-trial-handle=1712,i,5 --lang=ko /prefetch:1", true},
      {203, chrome + L" --type=gpu-process --gpu-preferences=UAAAAAAAAADgAAAYAAAAAAAAAAAAAAAA", true},
      {204, chrome + L" --type=utility --utility-sub-type=network.mojom.NetworkService --lang=ko", true},
      {205, chrome + L" --type=crashpad-handler \"--user-data-dir=C:\\Users\\홍길동\\AppData\"", true},
      {206, L"\"C:\\Program Files (x86)\\Microsoft\\Edge\\Application\\msedge.exe\" --type=renderer", true},
      {207, L"\"C:\\Program Files\\Naver\\Naver Whale\\Application\\whale.exe\"\t--type=renderer", true},
      {208, chrome + L" --profile-directory=Default --restore-last-session", false},
      {213, L"\"C:\\Program Files\\Mozilla Firefox\\firefox.exe\" -contentproc --channel=\"1234.0.1\" -childID 1 "
            L"-isForBrowser 1234 tab",
       true},
      // The text inside an address the browser was started with is no argument of its own.
      {209, chrome + L" \"https://www.hometax.go.kr/?q=--type=renderer\"", false},
      {210, std::nullopt, false},
      {211, L"", false},
  };
  FakeDelivery delivery;
  std::set<DWORD> all;
  std::vector<std::string> started;
  std::vector<std::string> ended;
  for (const Case& c : cases) {
    delivery.add(c.processId, c.commandLine ? c.commandLine->c_str() : nullptr);
    all.insert(static_cast<DWORD>(c.processId));
    const std::string id = std::to_string(c.processId);
    if (!c.child) {
      started.push_back("find " + id);
      started.push_back("new " + id + " port 30111 window 2147488308");
    }
    // The end of each is reported: the program drops the processes it does not know.
    ended.push_back("del " + id + " port 30111 window 0");
  }
  delivery.add(212);  // no CommandLine property at all
  all.insert(212);
  started.push_back("find 212");
  started.push_back("new 212 port 30111 window 2147488308");
  ended.push_back("del 212 port 30111 window 0");

  EXPECT_EQ(sink(EventKind::creation, recordingActions(log, all)).get()->Indicate(delivery.count(), delivery.objects()),
            WBEM_S_NO_ERROR);
  ASSERT_TRUE(drain(*worker));
  EXPECT_EQ(log.calls(), started);

  log.clear();
  EXPECT_EQ(sink(EventKind::deletion, recordingActions(log, all)).get()->Indicate(delivery.count(), delivery.objects()),
            WBEM_S_NO_ERROR);
  ASSERT_TRUE(drain(*worker));
  EXPECT_EQ(log.calls(), ended);
}

TEST_F(ProcessEventDelivery, TheSinkCountsItsReferencesAndReportsThroughTheConsole) {
  EventSink* sink = new EventSink(0, EventKind::deletion, worker);
  EXPECT_EQ(sink->AddRef(), 1u);
  void* same = nullptr;
  ASSERT_EQ(sink->QueryInterface(IID_IWbemObjectSink, &same), S_OK);
  EXPECT_EQ(same, static_cast<IWbemObjectSink*>(sink));
  ASSERT_EQ(sink->QueryInterface(IID_IUnknown, &same), S_OK);
  EXPECT_EQ(same, static_cast<IWbemObjectSink*>(sink));
  void* other = &other;
  EXPECT_EQ(sink->QueryInterface(IID_IWbemClassObject, &other), E_NOINTERFACE);
  EXPECT_EQ(other, nullptr);
  EXPECT_EQ(sink->Release(), 2u);
  EXPECT_EQ(sink->Release(), 1u);
  EXPECT_EQ(sink->SetStatus(0, WBEM_E_FAILED, nullptr, nullptr), WBEM_S_NO_ERROR);

  // Through the real report: one deletion event, the broken ones skipped.
  LoopbackListener console;
  ASSERT_NE(console.port(), 0);
  EventSink* reporting = new EventSink(console.port(), EventKind::deletion, worker);
  reporting->AddRef();
  std::optional<std::string> request;
  std::thread serving([&] { request = console.serveOne(); });
  IWbemClassObject* delivery[] = {events[1].asClassObject(), events[0].asClassObject(), events[5].asClassObject()};
  EXPECT_EQ(reporting->Indicate(3, delivery), WBEM_S_NO_ERROR);
  serving.join();
  ASSERT_TRUE(request);
  EXPECT_EQ(request->rfind("GET /delProcess?p=101&dn=", 0), 0u) << *request;
  EXPECT_FALSE(console.connectionWithin(1000)) << "one report for one readable event";
  EXPECT_EQ(reporting->Release(), 0u);
  EXPECT_EQ(sink->Release(), 0u);
}

}  // namespace

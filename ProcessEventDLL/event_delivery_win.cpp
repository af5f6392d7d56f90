#include "ProcessEventDLL/event_delivery_win.h"

#include <optional>
#include <string>

#include "ProcessEventDLL/browser_window_win.h"
#include "ProcessEventDLL/child_process.h"
#include "ProcessEventDLL/console_report_win.h"
#include "win/com_ptr_win.h"
#include "win/ole_owners_win.h"

namespace {

// What the worker needs of one event object, with the command line read
// only where it decides something.
struct EventRead {
  LONG processId = 0;
  std::optional<std::wstring> commandLine;
};

// The process an event is about, as its target instance says.
std::optional<EventRead> readTarget(IWbemClassObject* event, bool withCommandLine) {
  ScopedVariant target;
  if (FAILED(event->Get(L"TargetInstance", 0, target.get(), nullptr, nullptr))) return std::nullopt;
  // WMI hands the embedded instance over as VT_UNKNOWN; anything else has to become an object reference first.
  if ((*target).vt != VT_UNKNOWN && FAILED(::VariantChangeType(target.get(), target.get(), 0, VT_UNKNOWN))) {
    return std::nullopt;
  }
  if (!(*target).punkVal) return std::nullopt;
  com_ptr<IWbemClassObject> instance;
  if (FAILED((*target).punkVal->QueryInterface(IID_IWbemClassObject, out(instance)))) return std::nullopt;

  ScopedVariant name;
  ScopedVariant processId;
  if (FAILED(instance.get()->Get(L"Name", 0, name.get(), nullptr, nullptr))) return std::nullopt;
  if (FAILED(instance.get()->Get(L"ProcessID", 0, processId.get(), nullptr, nullptr))) return std::nullopt;
  // WMI gives the unsigned id as VT_I4; the bits are what counts.
  if ((*processId).vt != VT_I4 && (*processId).vt != VT_UI4 &&
      FAILED(::VariantChangeType(processId.get(), processId.get(), 0, VT_I4))) {
    return std::nullopt;
  }
  EventRead read{(*processId).lVal, std::nullopt};
  if (!withCommandLine) return read;

  // VT_NULL where WMI could not read it from the process: one that ended
  // already, one that it may not open (and, under Wine, every other one).
  ScopedVariant commandLine;
  if (SUCCEEDED(instance.get()->Get(L"CommandLine", 0, commandLine.get(), nullptr, nullptr)) &&
      (*commandLine).vt == VT_BSTR && (*commandLine).bstrVal) {
    read.commandLine.emplace((*commandLine).bstrVal, ::SysStringLen((*commandLine).bstrVal));
  }
  return read;
}

}  // namespace

DeliveryActions consoleActions() { return DeliveryActions{&FindBrowserWindow, &ReportToConsole}; }

void queueEvents(LONG count, IWbemClassObject* const* objects, EventKind kind, int port, EventWorker& worker,
                 const DeliveryActions& actions) {
  if (!objects) return;
  const bool creation = kind == EventKind::creation;
  for (LONG i = 0; i < count; ++i) {
    if (!objects[i]) continue;
    const std::optional<EventRead> read = readTarget(objects[i], creation);
    if (!read) continue;
    if (creation && read->commandLine && isBrowserChildProcess(*read->commandLine)) continue;
    // One job per event, so that a stop waits for one event at most.
    (void)worker.post(
        [event = ProcessEvent{kind, read->processId}, port, actions] { deliverEvent(event, port, actions); });
  }
}

void deliverEvent(const ProcessEvent& event, int port, const DeliveryActions& actions) {
  if (event.kind == EventKind::creation) {
    if (const HWND window = actions.findBrowserWindow(static_cast<DWORD>(event.processId))) {
      actions.reportToConsole(event.kind, port, event.processId, window);
    }
  } else {
    actions.reportToConsole(event.kind, port, event.processId, nullptr);
  }
}

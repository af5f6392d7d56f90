#include "ProcessEventDLL/event_delivery.h"

#include <optional>

#include "ProcessEventDLL/browser_window.h"
#include "ProcessEventDLL/console_report.h"
#include "win/com_ptr_win.h"
#include "win/ole_owners_win.h"

namespace {

// The process an event is about, as its target instance says.
std::optional<LONG> targetProcessId(IWbemClassObject* event) {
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
  return (*processId).lVal;
}

}  // namespace

DeliveryActions consoleActions() { return DeliveryActions{&FindBrowserWindow, &ReportToConsole}; }

void queueEvents(LONG count, IWbemClassObject* const* objects, EventKind kind, int port, EventWorker& worker,
                 const DeliveryActions& actions) {
  if (!objects) return;
  for (LONG i = 0; i < count; ++i) {
    if (!objects[i]) continue;
    const std::optional<LONG> processId = targetProcessId(objects[i]);
    if (!processId) continue;
    // One job per event, so that a stop waits for one event at most.
    (void)worker.post([event = ProcessEvent{kind, *processId}, port, actions] { deliverEvent(event, port, actions); });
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

#include "control/wmi_win.h"

#include <array>
#include <chrono>
#include <mutex>

#include "control/bounded_wmi.h"
#include "control/wmi_rows_win.h"
#include "win/com_apartment_win.h"
#include "win/com_ptr_win.h"
#include "win/ole_owners_win.h"
#include "win/system_error_win.h"
#include "win/win_text_win.h"

namespace {

unique_bstr makeBstr(const std::wstring& text) {
  return unique_bstr(::SysAllocStringLen(text.data(), static_cast<UINT>(text.size())));
}

// WMI hands an unsigned 32-bit property (ProcessId) over as VT_I4; its CIM
// type says how to read the bits.
WmiValue toValue(const VARIANT& v, CIMTYPE type) {
  switch (v.vt) {
    case VT_BOOL:
      return v.boolVal != VARIANT_FALSE;
    case VT_BSTR:
      return v.bstrVal ? narrow(std::wstring_view(v.bstrVal, ::SysStringLen(v.bstrVal))) : std::string();
    case VT_I4:
      if (type == CIM_UINT32) return static_cast<std::int64_t>(static_cast<std::uint32_t>(v.lVal));
      return static_cast<std::int64_t>(v.lVal);
    case VT_UI4:
      return static_cast<std::int64_t>(v.ulVal);
    case VT_I2:
      return static_cast<std::int64_t>(v.iVal);
    case VT_UI2:
      return static_cast<std::int64_t>(v.uiVal);
    case VT_UI1:
      return static_cast<std::int64_t>(v.bVal);
    case VT_I1:
      return static_cast<std::int64_t>(v.cVal);
    default:  // VT_NULL, VT_EMPTY and kinds no record field takes
      return std::monostate{};
  }
}

// Local calls need impersonation for WMI to answer for other processes. The
// process-wide COM security belongs to the event library, so the level is
// set on each proxy instead. An object that is not a proxy refuses the call,
// which is harmless.
void allowImpersonation(IUnknown* proxy) {
  (void)::CoSetProxyBlanket(proxy, RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr, RPC_C_AUTHN_LEVEL_CALL,
                            RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE);
}

// One query straight through COM, each step bounded where WMI takes a bound.
class DirectWmiClient final : public WmiClient {
 public:
  WmiRows execQuery(const std::string& wql, const std::vector<std::string>& properties) override;
};

// The services of root\cimv2, with the locator that connected to them.
struct Cimv2Connection {
  com_ptr<IWbemLocator> locator;
  com_ptr<IWbemServices> services;
  Error error;
};

Cimv2Connection connectToCimv2() {
  Cimv2Connection c;
  HRESULT hr = ::CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator, out(c.locator));
  if (FAILED(hr)) {
    c.error = hresultError("create the WMI locator", hr);
    return c;
  }
  const unique_bstr ns = makeBstr(L"ROOT\\CIMV2");
  // Without the flag the connection may be waited for without end; with it,
  // for at most two minutes, within which the bounded client gives up first.
  hr = c.locator.get()->ConnectServer(ns.get(), nullptr, nullptr, nullptr, WBEM_FLAG_CONNECT_USE_MAX_WAIT, nullptr,
                                      nullptr, out(c.services));
  if (FAILED(hr)) {
    c.error = hresultError("connect to ROOT\\CIMV2", hr);
    return c;
  }
  allowImpersonation(c.services.get());
  return c;
}

// The query's results, read forward only, as they come.
Error startQuery(IWbemServices& services, const std::string& wql, com_ptr<IEnumWbemClassObject>& results) {
  const unique_bstr language = makeBstr(L"WQL");
  const unique_bstr query = makeBstr(widen(wql));
  const HRESULT hr = services.ExecQuery(language.get(), query.get(),
                                        WBEM_FLAG_FORWARD_ONLY | WBEM_FLAG_RETURN_IMMEDIATELY, nullptr, out(results));
  if (FAILED(hr)) return hresultError("WMI query \"" + wql + "\"", hr);
  allowImpersonation(results.get());
  return Error::none();
}

// Every result, in batches; nothing but the error when any wait fails.
WmiRows readResults(IEnumWbemClassObject& results, const std::vector<std::wstring>& names, const std::string& wql,
                    std::chrono::steady_clock::time_point deadline) {
  WmiRows rows;
  constexpr ULONG kBatch = 64;
  for (;;) {
    std::array<IWbemClassObject*, kBatch> raw{};
    ULONG count = 0;
    const HRESULT hr = results.Next(kWmiNextLimitMs, kBatch, raw.data(), &count);
    std::array<com_ptr<IWbemClassObject>, kBatch> batch;
    for (ULONG i = 0; i < count && i < kBatch; ++i) batch[i].reset(raw[i]);
    WmiBatchEnd end = judgeWmiBatch(hr, std::chrono::steady_clock::now() > deadline, wql);
    if (end.error) return {{}, std::move(end.error)};
    for (ULONG i = 0; i < count && i < kBatch; ++i) rows.rows.push_back(readWmiRow(*batch[i].get(), names));
    if (end.last) break;
  }
  return rows;
}

}  // namespace

WmiRow readWmiRow(IWbemClassObject& object, const std::vector<std::wstring>& names) {
  WmiRow row;
  row.reserve(names.size());
  for (const std::wstring& name : names) {
    ScopedVariant value;
    CIMTYPE type = CIM_EMPTY;
    // A property the provider does not have fails here (WBEM_E_NOT_FOUND) and reads as null.
    if (SUCCEEDED(object.Get(name.c_str(), 0, value.get(), &type, nullptr))) {
      row.push_back(toValue(*value, type));
    } else {
      row.emplace_back();
    }
  }
  return row;
}

WmiBatchEnd judgeWmiBatch(HRESULT hr, bool pastDeadline, const std::string& wql) {
  if (FAILED(hr)) return {hresultError("read the results of \"" + wql + "\"", hr)};
  // A slow query fails whole, as a failed one does: part of a list would
  // read as processes and services that do not run. Past the whole
  // query's bound its caller has left already; ending here frees the lock.
  if (hr == WBEM_S_TIMEDOUT) {
    return {Error::of("no results of \"" + wql + "\" within " + std::to_string(kWmiNextLimitMs) + " ms")};
  }
  if (pastDeadline) {
    return {
        Error::of("the results of \"" + wql + "\" took longer than " + std::to_string(kWmiQueryLimit.count()) + " s")};
  }
  // WBEM_S_FALSE: fewer objects than asked for, so this was the last batch.
  return {Error::none(), hr != WBEM_S_NO_ERROR};
}

WmiRows WinWmiClient::execQuery(const std::string& wql, const std::vector<std::string>& properties) {
  // One for the process, as the lock below is, and never destroyed: a query
  // given up may still run when the process ends.
  static BoundedWmiClient& bounded = *new BoundedWmiClient(*new DirectWmiClient);
  return bounded.execQuery(wql, properties);
}

WmiRows DirectWmiClient::execQuery(const std::string& wql, const std::vector<std::string>& properties) {
  const auto deadline = std::chrono::steady_clock::now() + kWmiQueryLimit;
  // One query at a time in this process: Wine's WMI provider fills its
  // tables without a lock and crashes when two queries run at once. A query
  // given up still holds the lock; the bounded client refuses new queries
  // meanwhile rather than queue them here.
  static std::mutex oneAtATime;
  const std::lock_guard<std::mutex> lock(oneAtATime);
  // Declared before the interfaces, so that they are released before COM is left.
  const ComApartment apartment(::CoInitializeEx(nullptr, COINIT_MULTITHREADED), ::CoUninitialize);
  if (!apartment.usable()) return {{}, hresultError("CoInitializeEx", apartment.result())};

  const Cimv2Connection cimv2 = connectToCimv2();
  if (cimv2.error) return {{}, cimv2.error};
  com_ptr<IEnumWbemClassObject> results;
  if (Error e = startQuery(*cimv2.services.get(), wql, results)) return {{}, e};

  std::vector<std::wstring> names;
  names.reserve(properties.size());
  for (const std::string& p : properties) names.push_back(widen(p));
  return readResults(*results.get(), names, wql, deadline);
}

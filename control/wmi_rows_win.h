#pragma once

// The steps of a WMI query that read what WMI hands back: one result
// object's properties as a row, and what one wait for results means for the
// whole query.

#include <windows.h>
// wbemidl.h builds on the COM declarations of windows.h.
#include <oleauto.h>
#include <wbemidl.h>

#include <string>
#include <vector>

#include "base/error.h"
#include "control/wmi.h"

// How long one call of IEnumWbemClassObject::Next waits for results.
constexpr long kWmiNextLimitMs = 10'000;

// The named properties of a result object, in order; one that the object
// does not have, or that cannot be read, is null.
WmiRow readWmiRow(IWbemClassObject& object, const std::vector<std::wstring>& names);

// What a wait for results (`hr` of Next) means: an error that fails the
// query whole (a failed wait, one that timed out, or the query's whole
// bound passed), or else whether this batch was the last.
struct WmiBatchEnd {
  Error error;
  bool last = false;
};
WmiBatchEnd judgeWmiBatch(HRESULT hr, bool pastDeadline, const std::string& wql);

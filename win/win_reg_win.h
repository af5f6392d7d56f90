#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "base/error.h"

// A string or expandable-string value as the registry holds it, up to its
// first zero character and without expanding references. Nothing when the
// value is missing, unreadable or of another type.
std::optional<std::wstring> readStringValue(HKEY key, const wchar_t* name);

#pragma once

// Security descriptors written as SDDL text, and the SID of the user this
// process runs as.

#include <windows.h>

#include <optional>
#include <string>

#include "win/unique_handle_win.h"

inline void freeLocal(void* p) { ::LocalFree(p); }
using unique_security_descriptor = unique_handle<NullInvalidTraits<PSECURITY_DESCRIPTOR, &freeLocal>>;

// The descriptor of an SDDL text; empty (and the error in GetLastError)
// when the text does not convert.
unique_security_descriptor securityDescriptorFromSddl(const std::wstring& sddl);

// The user of this process's token ("S-1-5-21-..."), as SDDL writes a SID.
std::optional<std::wstring> currentUserSidText();

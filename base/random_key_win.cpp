#include <windows.h>
// bcrypt.h needs the types of windows.h; only its types and constants are
// used: the call is resolved at run time (below).
#include <bcrypt.h>

#include <algorithm>
#include <limits>

#include "base/random_key.h"

namespace {

using GenRandomFn = decltype(&::BCryptGenRandom);

// bcrypt.dll is not one of Windows' known libraries: imported by the
// executable, the loader would take a bcrypt.dll beside it first. So it is
// loaded from the system folder alone, once, and kept for the process.
GenRandomFn genRandom() {
  static const GenRandomFn resolved = []() -> GenRandomFn {
    HMODULE bcrypt = ::LoadLibraryExW(L"bcrypt.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!bcrypt) return nullptr;
    return reinterpret_cast<GenRandomFn>(reinterpret_cast<void*>(::GetProcAddress(bcrypt, "BCryptGenRandom")));
  }();
  return resolved;
}

}  // namespace

bool systemRandomBytes(unsigned char* out, std::size_t size) {
  const GenRandomFn random = genRandom();
  if (!random) return false;
  while (size > 0) {
    const ULONG chunk = static_cast<ULONG>(std::min<std::size_t>(size, std::numeric_limits<ULONG>::max()));
    if (!BCRYPT_SUCCESS(random(nullptr, out, chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG))) return false;
    out += chunk;
    size -= chunk;
  }
  return true;
}

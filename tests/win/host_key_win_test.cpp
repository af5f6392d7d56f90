// ZOBRIN.exe hands the console's key to the event library through an
// export of its own; the library finds it by name in the process's
// executable.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <string>

#include "ProcessEventDLL/host_key.h"
#include "win/win_text_win.h"

namespace {

TEST(HostKey, ZobrinExeExportsTheFunctionThatTheLibraryLooksFor) {
  const char* exe = std::getenv("ZOBRIN_EXE_WINDOWS_PATH");
  ASSERT_TRUE(exe) << "ZOBRIN_EXE_WINDOWS_PATH names the built program";
  // Mapped as an image without running anything of it: its exports can be
  // looked up, its code is not called.
  HMODULE image = ::LoadLibraryExW(widen(exe).c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES);
  ASSERT_TRUE(image) << ::GetLastError();
  EXPECT_TRUE(::GetProcAddress(image, kHostKeyExport)) << kHostKeyExport;
  ::FreeLibrary(image);
}

}  // namespace

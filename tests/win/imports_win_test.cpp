// ZOBRIN.exe and ProcessEvent64.dll import only libraries that Windows
// loads from its own folder whatever lies beside them: its known libraries,
// ntdll.dll and the API sets. Any other name in an import table is looked
// for in the program's folder first, where a program of the user might put
// a library of that name. The tables are read from the built files here,
// not through the loader.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tests/win/test_env.h"

namespace {

// The values under HKLM\System\CurrentControlSet\Control\Session Manager\
// KnownDLLs of a 64-bit Windows 10 (22H2), which Windows 11 keeps: the
// libraries that the loader maps from the system folder alone. (The
// wow64 and emulator entries are left out: no 64-bit program imports them.)
const std::set<std::string> kKnownLibraries = {
    "advapi32.dll", "clbcatq.dll",  "combase.dll",  "comdlg32.dll", "coml2.dll",   "difxapi.dll", "gdi32.dll",
    "gdiplus.dll",  "imagehlp.dll", "imm32.dll",    "kernel32.dll", "msctf.dll",   "msvcrt.dll",  "normaliz.dll",
    "nsi.dll",      "ole32.dll",    "oleaut32.dll", "psapi.dll",    "rpcrt4.dll",  "sechost.dll", "setupapi.dll",
    "shcore.dll",   "shell32.dll",  "shlwapi.dll",  "user32.dll",   "wldap32.dll", "ws2_32.dll",
};

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

bool loadedFromTheSystemAlone(const std::string& library) {
  const std::string name = lower(library);
  // ntdll.dll is mapped by the kernel into every process; an API set's
  // name is resolved by the loader's schema, never looked for as a file.
  return kKnownLibraries.count(name) || name == "ntdll.dll" || name.rfind("api-ms-win-", 0) == 0;
}

// A portable executable's import tables, ordinary and delayed, as the
// names of the libraries they name; nothing when the file is not one.
class ImportTables {
 public:
  explicit ImportTables(std::string bytes) : bytes_(std::move(bytes)) {}

  std::optional<std::vector<std::string>> libraries() {
    const auto* dos = at<IMAGE_DOS_HEADER>(0);
    if (!dos || dos->e_magic != IMAGE_DOS_SIGNATURE) return std::nullopt;
    const auto* nt = at<IMAGE_NT_HEADERS64>(static_cast<std::size_t>(dos->e_lfanew));
    if (!nt || nt->Signature != IMAGE_NT_SIGNATURE || nt->OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR64_MAGIC) {
      return std::nullopt;
    }
    const std::size_t sectionsAt = static_cast<std::size_t>(dos->e_lfanew) +
                                   offsetof(IMAGE_NT_HEADERS64, OptionalHeader) + nt->FileHeader.SizeOfOptionalHeader;
    for (WORD i = 0; i < nt->FileHeader.NumberOfSections; ++i) {
      const auto* section = at<IMAGE_SECTION_HEADER>(sectionsAt + i * sizeof(IMAGE_SECTION_HEADER));
      if (!section) return std::nullopt;
      sections_.push_back(*section);
    }
    const IMAGE_DATA_DIRECTORY* dirs = nt->OptionalHeader.DataDirectory;
    const DWORD count = nt->OptionalHeader.NumberOfRvaAndSizes;
    std::vector<std::string> names;
    if (count > IMAGE_DIRECTORY_ENTRY_IMPORT && dirs[IMAGE_DIRECTORY_ENTRY_IMPORT].VirtualAddress) {
      for (DWORD rva = dirs[IMAGE_DIRECTORY_ENTRY_IMPORT].VirtualAddress;; rva += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
        const auto* entry = atRva<IMAGE_IMPORT_DESCRIPTOR>(rva);
        if (!entry) return std::nullopt;
        if (entry->Name == 0 && entry->FirstThunk == 0) break;
        const std::optional<std::string> name = textAtRva(entry->Name);
        if (!name) return std::nullopt;
        names.push_back(*name);
      }
    }
    if (count > IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT && dirs[IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT].VirtualAddress) {
      for (DWORD rva = dirs[IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT].VirtualAddress;;
           rva += sizeof(IMAGE_DELAYLOAD_DESCRIPTOR)) {
        const auto* entry = atRva<IMAGE_DELAYLOAD_DESCRIPTOR>(rva);
        if (!entry) return std::nullopt;
        if (entry->DllNameRVA == 0) break;
        const std::optional<std::string> name = textAtRva(entry->DllNameRVA);
        if (!name) return std::nullopt;
        names.push_back(*name);
      }
    }
    return names;
  }

 private:
  template <class T>
  const T* at(std::size_t offset) const {
    if (offset > bytes_.size() || bytes_.size() - offset < sizeof(T)) return nullptr;
    return reinterpret_cast<const T*>(bytes_.data() + offset);
  }
  std::optional<std::size_t> offsetOf(DWORD rva) const {
    for (const IMAGE_SECTION_HEADER& s : sections_) {
      if (rva >= s.VirtualAddress && rva - s.VirtualAddress < s.SizeOfRawData) {
        return static_cast<std::size_t>(s.PointerToRawData) + (rva - s.VirtualAddress);
      }
    }
    return std::nullopt;
  }
  template <class T>
  const T* atRva(DWORD rva) const {
    const std::optional<std::size_t> offset = offsetOf(rva);
    return offset ? at<T>(*offset) : nullptr;
  }
  std::optional<std::string> textAtRva(DWORD rva) const {
    const std::optional<std::size_t> offset = offsetOf(rva);
    if (!offset || *offset >= bytes_.size()) return std::nullopt;
    const std::size_t end = bytes_.find('\0', *offset);
    if (end == std::string::npos) return std::nullopt;
    return bytes_.substr(*offset, end - *offset);
  }

  std::string bytes_;
  std::vector<IMAGE_SECTION_HEADER> sections_;
};

std::optional<std::string> fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(Imports, TheProgramAndItsLibraryImportOnlyLibrariesThatTheSystemLoadsFromItsOwnFolder) {
  for (const char* variable : {"ZOBRIN_EXE_WINDOWS_PATH", "ZOBRIN_EVENT_LIBRARY"}) {
    const std::string path = windowsPath(variable);
    ASSERT_FALSE(path.empty()) << variable << " names the built file";
    const std::optional<std::string> bytes = fileBytes(path);
    ASSERT_TRUE(bytes) << "cannot read " << path;
    const std::optional<std::vector<std::string>> names = ImportTables(*bytes).libraries();
    ASSERT_TRUE(names) << path << " is not a readable 64-bit portable executable";
    // The tables were read: every program imports kernel32.
    std::vector<std::string> lowered;
    for (const std::string& name : *names) lowered.push_back(lower(name));
    EXPECT_NE(std::find(lowered.begin(), lowered.end(), "kernel32.dll"), lowered.end()) << path;
    for (const std::string& name : *names) {
      EXPECT_TRUE(loadedFromTheSystemAlone(name))
          << path << " imports " << name
          << ", which is not one of Windows' known libraries: the loader would take a copy beside the program first";
    }
  }
}

}  // namespace

// The event library's export table, read from the file as built: the
// program resolves the library's two entries by name, and nothing else of
// the library is for others to call.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "tests/win/test_env.h"

namespace {

struct Exports {
  std::string library;
  DWORD entries = 0;  // by name or by ordinal alone
  std::vector<std::string> names;
};

// A PE image's export directory as it lies in the file; nothing when the
// bytes are not a 64-bit image or a reference points outside them.
class PeFile {
 public:
  explicit PeFile(std::vector<char> bytes) : bytes_(std::move(bytes)) {
    const auto dos = read<IMAGE_DOS_HEADER>(0);
    if (!dos || dos->e_magic != IMAGE_DOS_SIGNATURE) return;
    const auto nt = read<IMAGE_NT_HEADERS64>(dos->e_lfanew);
    if (!nt || nt->Signature != IMAGE_NT_SIGNATURE || nt->OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR64_MAGIC) return;
    headers_ = nt;
    sections_ = dos->e_lfanew + offsetof(IMAGE_NT_HEADERS64, OptionalHeader) + nt->FileHeader.SizeOfOptionalHeader;
  }

  std::optional<Exports> exports() const {
    if (!headers_) return std::nullopt;
    const IMAGE_DATA_DIRECTORY table = headers_->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    if (table.VirtualAddress == 0) return Exports{};
    const auto directory = readAt<IMAGE_EXPORT_DIRECTORY>(table.VirtualAddress);
    const std::optional<std::string> library = directory ? textAt(directory->Name) : std::nullopt;
    if (!library) return std::nullopt;
    Exports found{*library, directory->NumberOfFunctions, {}};
    for (DWORD i = 0; i < directory->NumberOfNames; ++i) {
      const auto name = readAt<DWORD>(directory->AddressOfNames + i * sizeof(DWORD));
      const std::optional<std::string> text = name ? textAt(*name) : std::nullopt;
      if (!text) return std::nullopt;
      found.names.push_back(*text);
    }
    return found;
  }

 private:
  template <class T>
  std::optional<T> read(std::size_t offset) const {
    if (offset > bytes_.size() || bytes_.size() - offset < sizeof(T)) return std::nullopt;
    T value{};
    std::memcpy(&value, bytes_.data() + offset, sizeof(T));
    return value;
  }

  // The file offset of an address relative to the loaded image.
  std::optional<std::size_t> offsetOf(DWORD rva) const {
    for (WORD i = 0; i < headers_->FileHeader.NumberOfSections; ++i) {
      const auto section = read<IMAGE_SECTION_HEADER>(sections_ + i * sizeof(IMAGE_SECTION_HEADER));
      if (!section) return std::nullopt;
      if (rva >= section->VirtualAddress && rva - section->VirtualAddress < section->SizeOfRawData) {
        return std::size_t{section->PointerToRawData} + (rva - section->VirtualAddress);
      }
    }
    return std::nullopt;
  }

  template <class T>
  std::optional<T> readAt(DWORD rva) const {
    const std::optional<std::size_t> offset = offsetOf(rva);
    return offset ? read<T>(*offset) : std::nullopt;
  }

  std::optional<std::string> textAt(DWORD rva) const {
    const std::optional<std::size_t> offset = offsetOf(rva);
    if (!offset) return std::nullopt;
    if (*offset >= bytes_.size()) return std::nullopt;
    const auto begin = bytes_.begin() + *offset;
    const auto end = std::find(begin, bytes_.end(), '\0');
    if (end == bytes_.end()) return std::nullopt;
    return std::string(begin, end);
  }

  std::vector<char> bytes_;
  std::optional<IMAGE_NT_HEADERS64> headers_;
  std::size_t sections_ = 0;  // the file offset of the section table
};

TEST(ProcessEventExports, TheLibraryExportsItsTwoEntriesByNameAndNothingElse) {
  std::ifstream file(windowsPath("ZOBRIN_EVENT_LIBRARY"), std::ios::binary);
  ASSERT_TRUE(file) << windowsPath("ZOBRIN_EVENT_LIBRARY");
  const std::optional<Exports> exports =
      PeFile(std::vector<char>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>())).exports();
  ASSERT_TRUE(exports) << "not a readable 64-bit image";
  EXPECT_EQ(exports->library, "ProcessEvent64.dll");
  EXPECT_EQ(exports->names, (std::vector<std::string>{"DestroyProcessEvent", "InitProcessEvent"}));
  EXPECT_EQ(exports->entries, 2u) << "no entry that only an ordinal reaches";
}

}  // namespace

// ZOBRIN.exe's resources as Windows reads them: the icon group and the manifest.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <set>
#include <string>

#include "win/unique_handle_win.h"
#include "win/win_text_win.h"

namespace {

#pragma pack(push, 2)
struct GroupIconEntry {
  BYTE width, height, colors, reserved;
  WORD planes, bitCount;
  DWORD bytes;
  WORD id;
};
struct GroupIconHeader {
  WORD reserved, type, count;
};
#pragma pack(pop)

std::string_view resource(HMODULE module, LPCWSTR name, LPCWSTR type) {
  HRSRC found = ::FindResourceW(module, name, type);
  if (!found) return {};
  HGLOBAL loaded = ::LoadResource(module, found);
  return std::string_view(static_cast<const char*>(::LockResource(loaded)), ::SizeofResource(module, found));
}

class ZobrinResources : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* path = std::getenv("ZOBRIN_EXE_WINDOWS_PATH");
    if (!path) GTEST_SKIP() << "ZOBRIN_EXE_WINDOWS_PATH names the executable";
    module.reset(
        ::LoadLibraryExW(widen(path).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
    ASSERT_TRUE(module) << path;
  }
  unique_hmodule module;
};

TEST_F(ZobrinResources, IconGroup8Holds32BitImagesOfSixSizes) {
  const std::string_view group = resource(module.get(), MAKEINTRESOURCEW(8), RT_GROUP_ICON);
  ASSERT_GE(group.size(), sizeof(GroupIconHeader));
  const auto* header = reinterpret_cast<const GroupIconHeader*>(group.data());
  ASSERT_EQ(group.size(), sizeof(GroupIconHeader) + header->count * sizeof(GroupIconEntry));
  const auto* entries = reinterpret_cast<const GroupIconEntry*>(group.data() + sizeof(GroupIconHeader));
  std::set<int> sizes;
  for (int i = 0; i < header->count; ++i) {
    sizes.insert(entries[i].width == 0 ? 256 : entries[i].width);
    EXPECT_EQ(entries[i].bitCount, 32) << i;
    EXPECT_FALSE(resource(module.get(), MAKEINTRESOURCEW(entries[i].id), RT_ICON).empty()) << i;
  }
  EXPECT_EQ(sizes, (std::set<int>{16, 32, 48, 64, 128, 256}));
}

TEST_F(ZobrinResources, ManifestAsksForAdministratorAndCommonControls6) {
  const std::string manifest(resource(module.get(), MAKEINTRESOURCEW(1), RT_MANIFEST));
  EXPECT_NE(manifest.find(R"(level="requireAdministrator")"), std::string::npos);
  EXPECT_NE(manifest.find(R"(name="ZOBRIN.exe")"), std::string::npos);
  EXPECT_NE(manifest.find("<description>하로비</description>"), std::string::npos);
  EXPECT_NE(manifest.find(R"(name="Microsoft.Windows.Common-Controls" version="6.0.0.0")"), std::string::npos);
}

}  // namespace

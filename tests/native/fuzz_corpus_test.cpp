// Every input kept in the fuzz corpora, through the same checks that the
// fuzz targets make, so that what the fuzzer once found stays fixed.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_targets.h"

namespace {

struct FuzzTarget {
  const char* name;
  int (*body)(const std::uint8_t*, std::size_t);
};

class FuzzCorpus : public testing::TestWithParam<FuzzTarget> {};

TEST_P(FuzzCorpus, EveryInputKeepsTheProperties) {
  const std::filesystem::path dir = std::filesystem::path(ZOBRIN_FUZZ_CORPUS) / GetParam().name;
  ASSERT_TRUE(std::filesystem::is_directory(dir)) << dir;
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  ASSERT_FALSE(files.empty()) << dir;
  for (const std::filesystem::path& file : files) {
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    try {
      EXPECT_EQ(GetParam().body(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), 0) << file;
    } catch (const fuzz::PropertyFailure& e) {
      ADD_FAILURE() << file.filename() << ": " << e.what();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzCorpus,
                         testing::Values(FuzzTarget{"catalogue", fuzzCatalogue}, FuzzTarget{"config", fuzzConfig},
                                         FuzzTarget{"site_names", fuzzSiteNames}, FuzzTarget{"form", fuzzForm},
                                         FuzzTarget{"read_cmd", fuzzReadCmd}, FuzzTarget{"quote", fuzzQuote}),
                         [](const testing::TestParamInfo<FuzzTarget>& info) { return std::string(info.param.name); });

// The checks can fail: a property broken on purpose is reported, not lost.
TEST(FuzzCheck, AFailedPropertyThrows) {
  EXPECT_THROW(FUZZ_CHECK(1 + 1 == 3), fuzz::PropertyFailure);
  EXPECT_NO_THROW(FUZZ_CHECK(1 + 1 == 2));
}

}  // namespace

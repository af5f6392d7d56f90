// Whole-file writes on a real file system: in one step, never a mix, never
// over an existing file where that is promised.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "app/port_probe.h"
#include "data/file_system_posix.h"
#include "tests/native/temp_dir.h"

namespace {

std::size_t entries(const std::string& dir) {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) ++n;
  return n;
}

unsigned mode(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mode & 0777;
}

TEST(PosixFileSystem, ReplaceAndCreate) {
  TempDir dir;
  PosixFileSystem fs;
  const std::string path = dir.file("zobrin.json");
  const mode_t old = ::umask(022);

  EXPECT_FALSE(fs.createNewFile(path, "first", false));
  EXPECT_EQ(mode(path), 0644u);
  EXPECT_TRUE(fs.createNewFile(path, "second", false)) << "an existing file is never replaced";
  EXPECT_EQ(*fs.readFile(path), "first");
  EXPECT_FALSE(fs.replaceFile(path, std::string(1 << 20, 'x'), false));
  EXPECT_EQ(fs.readFile(path)->size(), 1u << 20);
  EXPECT_EQ(entries(dir.path()), 1u) << "no temporary file is left";

  const std::string library = dir.file("ProcessEvent64.dll");
  EXPECT_FALSE(fs.createNewFile(library, "MZ", true));
  EXPECT_EQ(mode(library), 0755u);
  ::umask(old);

  EXPECT_TRUE(fs.replaceFile(dir.file("missing/zobrin.json"), "x", false));
  EXPECT_EQ(entries(dir.path()), 2u);
}

TEST(PosixFileSystem, ExistsIsFalseOnlyForWhatIsNotThere) {
  TempDir dir;
  PosixFileSystem fs;
  std::ofstream(dir.file("file")) << "x";
  EXPECT_TRUE(fs.isExistFile(dir.file("file")));
  EXPECT_TRUE(fs.isExistFile(dir.path())) << "a folder counts as existing";
  EXPECT_FALSE(fs.isExistFile(dir.file("missing")));
  EXPECT_FALSE(fs.isExistFile(dir.file("missing/deeper")));
  EXPECT_FALSE(fs.isExistFile(dir.file("file/below-a-file")));
  EXPECT_FALSE(fs.readFile(dir.path())) << "a folder does not read as a file";
}

TEST(PosixFileSystem, APlainFileIsNeitherAFolderNorALink) {
  TempDir dir;
  PosixFileSystem fs;
  std::ofstream(dir.file("file")) << "x";
  std::filesystem::create_symlink(dir.file("file"), dir.file("link"));
  std::filesystem::create_symlink(dir.file("missing"), dir.file("dangling"));
  EXPECT_TRUE(fs.isPlainFile(dir.file("file")));
  for (const char* name : {"link", "dangling", "missing", ""}) EXPECT_FALSE(fs.isPlainFile(dir.file(name))) << name;
}

TEST(PortProbe, GivesALoopbackPortThatCanBeListenedOn) {
  const std::optional<int> port = probeFreeLoopbackPort();
  ASSERT_TRUE(port);
  EXPECT_GT(*port, 0);
  EXPECT_LT(*port, 65536);
}

}  // namespace

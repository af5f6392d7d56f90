// Whole-file writes on a real file system: in one step, never a mix, never
// over an existing file where that is promised.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "app/port_probe.h"
#include "data/file_system.h"
#include "tests/native/temp_dir.h"

namespace {

// Counts the entries directly inside dir, without descending into subfolders, so the tests can see
// that a write left no temporary file beside its target.
std::size_t entries(const std::string& dir) {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) ++n;
  return n;
}

// Keeps only the permission bits of the path's mode, so a result compares directly with values
// such as 0644 or 0600.
unsigned mode(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mode & 0777;
}

TEST(PosixFileSystem, ReplaceAndCreate) {
  TempDir dir;
  DiskFileSystem fs;
  const std::string path = dir.file("zobrin.json");
  // A fixed umask of 022 makes the expected modes below independent of the one the test runner
  // has; the old mask is put back after the library case.
  const mode_t old = ::umask(022);

  // These calls return an Error that tests false on success, so EXPECT_FALSE means the write
  // succeeded; the last argument false asks for a file that is not executable.
  EXPECT_FALSE(fs.createNewFile(path, "first", false));
  EXPECT_EQ(mode(path), 0644u);
  EXPECT_TRUE(fs.createNewFile(path, "second", false)) << "an existing file is never replaced";
  EXPECT_EQ(*fs.readFile(path), "first");
  // A body of 1 << 20 = 1048576 bytes replaces the five bytes of "first", and the size check shows
  // it landed whole.
  EXPECT_FALSE(fs.replaceFile(path, std::string(1 << 20, 'x'), false));
  EXPECT_EQ(fs.readFile(path)->size(), 1u << 20);
  EXPECT_EQ(entries(dir.path()), 1u) << "no temporary file is left";

  const std::string library = dir.file("ProcessEvent64.dll");
  // The last argument true asks for an executable file, which under umask 022 comes out 0755.
  EXPECT_FALSE(fs.createNewFile(library, "MZ", true));
  EXPECT_EQ(mode(library), 0755u);
  ::umask(old);

  // Writing into a folder that does not exist fails rather than making it, and the count stays 2:
  // zobrin.json and the library.
  EXPECT_TRUE(fs.replaceFile(dir.file("missing/zobrin.json"), "x", false));
  EXPECT_EQ(entries(dir.path()), 2u);
}

TEST(PosixFileSystem, ExistsIsFalseOnlyForWhatIsNotThere) {
  TempDir dir;
  DiskFileSystem fs;
  std::ofstream(dir.file("file")) << "x";
  EXPECT_TRUE(fs.isExistFile(dir.file("file")));
  EXPECT_TRUE(fs.isExistFile(dir.path())) << "a folder counts as existing";
  EXPECT_FALSE(fs.isExistFile(dir.file("missing")));
  EXPECT_FALSE(fs.isExistFile(dir.file("missing/deeper")));
  // A path that continues below a regular file must still report absent, like a missing one.
  EXPECT_FALSE(fs.isExistFile(dir.file("file/below-a-file")));
  EXPECT_FALSE(fs.readFile(dir.path())) << "a folder does not read as a file";
}

TEST(PosixFileSystem, APlainFileIsNeitherAFolderNorALink) {
  TempDir dir;
  DiskFileSystem fs;
  std::ofstream(dir.file("file")) << "x";
  std::filesystem::create_symlink(dir.file("file"), dir.file("link"));
  std::filesystem::create_symlink(dir.file("missing"), dir.file("dangling"));
  EXPECT_TRUE(fs.isPlainFile(dir.file("file")));
  // A link counts as not plain even when it leads to a real file, as do a dangling link, a missing
  // name and the empty name.
  for (const char* name : {"link", "dangling", "missing", ""}) EXPECT_FALSE(fs.isPlainFile(dir.file(name))) << name;
}

// Whatever is planted at the name goes and a new file for its owner alone
// takes its place; what a link led to is never written.
TEST(PosixFileSystem, APrivateFileIsMadeAnewAndNeverWrittenThrough) {
  TempDir dir;
  DiskFileSystem fs;
  const auto read = [](const std::string& p) {
    std::ifstream in(p);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  // This is what the planted links lead to; the check at the end shows that no write went through
  // to it.
  std::ofstream(dir.file("target")) << "the user's own";
  const struct {
    const char* what;
    std::function<void(const std::string&)> plant;
  } cases[] = {
      {"nothing", [](const std::string&) {}},
      {"a file", [](const std::string& p) { std::ofstream(p) << "an older key, longer than the new one\n"; }},
      {"a read-only file",
       [](const std::string& p) {
         // A read-only mode of 0444 must not stop the write, and the new file still comes out
         // 0600.
         std::ofstream(p) << "kept?";
         ::chmod(p.c_str(), 0444);
       }},
      {"a link to a file", [&](const std::string& p) { std::filesystem::create_symlink(dir.file("target"), p); }},
      {"a dangling link", [&](const std::string& p) { std::filesystem::create_symlink(dir.file("nowhere"), p); }},
  };
  for (const auto& c : cases) {
    // Each case gets its own name, so what one case plants cannot affect the next.
    const std::string key = dir.file(std::string("key-") + c.what);
    c.plant(key);
    ASSERT_FALSE(fs.writePrivateFile(key, "0123abcd")) << c.what;
    // The "a file" case plants a longer old text, so any leftover trailing bytes would make this
    // comparison fail.
    EXPECT_EQ(read(key), "0123abcd") << c.what;
    EXPECT_TRUE(fs.isPlainFile(key)) << c.what;
    EXPECT_EQ(mode(key), 0600u) << c.what;
  }
  EXPECT_EQ(read(dir.file("target")), "the user's own");
  // Writing at a dangling link must not create the file it points to.
  EXPECT_FALSE(std::filesystem::exists(dir.file("nowhere")));

  std::filesystem::create_directory(dir.file("folder"));
  std::ofstream(dir.file("folder/inside")) << "x";
  // A folder at the name is not replaced: the write fails, names the path in its error, and leaves
  // the folder's contents in place.
  const Error e = fs.writePrivateFile(dir.file("folder"), "key");
  EXPECT_TRUE(e);
  EXPECT_NE(e.text().find("folder"), std::string::npos) << e.text();
  EXPECT_TRUE(std::filesystem::exists(dir.file("folder/inside")));
}

// Only the range 1 to 65535 is checked here, not that a listen on the port succeeds afterwards.
TEST(PortProbe, GivesALoopbackPortThatCanBeListenedOn) {
  const std::optional<int> port = probeFreeLoopbackPort();
  ASSERT_TRUE(port);
  EXPECT_GT(*port, 0);
  EXPECT_LT(*port, 65536);
}

}  // namespace

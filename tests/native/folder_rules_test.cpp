// Who besides administrators can change the program's folder and files,
// from the rules as Windows keeps them.
#include "data/folder_rules.h"

#include <gtest/gtest.h>

namespace {

// Account identifiers as Windows writes them; kSomeone stands for an ordinary user's account,
// outside any administrative group.
constexpr const char* kAdmins = "S-1-5-32-544";
constexpr const char* kUsers = "S-1-5-32-545";
constexpr const char* kAuthenticated = "S-1-5-11";
constexpr const char* kEveryone = "S-1-1-0";
constexpr const char* kSomeone = "S-1-5-21-1-2-3-1001";
// Masks for full control, read and run, and modify; the single-bit cases below show which bits
// othersCanChange treats as changing an object.
constexpr std::uint32_t kFull = 0x1f01ff;
constexpr std::uint32_t kReadRun = 0x1200a9;
constexpr std::uint32_t kModify = 0x1301bf;

// Builds an allowing entry, the third field true; the denial case spells its entry out with false.
// inheritOnly means the entry applies only to objects made inside.
AccessEntry allow(const char* sid, std::uint32_t mask, bool inheritOnly = false) {
  return {sid, mask, true, inheritOnly};
}

// As an elevated install leaves the folder: administrators, SYSTEM and
// TrustedInstaller change it, users read and run.
std::vector<AccessEntry> installedRules() {
  // The CREATOR OWNER entry is inherit-only, so it grants nothing on the folder itself.
  return {allow(kAdmins, kFull), allow(kSystemSid, kFull), allow(kTrustedInstallerSid, kFull),
          allow(kUsers, kReadRun), allow(kCreatorOwnerSid, kFull, true)};
}

// An object counts as open when an owner outside the administrative accounts, or an allowing entry
// for such an account that applies to the object itself, holds a right that changes it;
// identifiers match without regard to case.
TEST(FolderRules, OnlyAdministrativeAccountsMayChangeAnObject) {
  const struct {
    const char* what;
    std::string owner;
    std::vector<AccessEntry> entries;
    bool open;
  } cases[] = {
      {"installed", kAdmins, installedRules(), false},
      {"owned by SYSTEM", kSystemSid, installedRules(), false},
      {"owned by TrustedInstaller", kTrustedInstallerSid, installedRules(), false},
      {"SIDs in lower case", "s-1-5-32-544", {allow("s-1-5-18", kFull)}, false},
      {"an empty list: nobody but the owner", kAdmins, {}, false},
      // A portable copy unpacked by the user: owner and full control are theirs.
      {"owned by the user", kSomeone, {allow(kSomeone, kFull), allow(kAdmins, kFull)}, true},
      {"the owner rewrites the rules even with no entry", kSomeone, {allow(kAdmins, kFull)}, true},
      {"OWNER RIGHTS read only hold the owner back", kSomeone, {allow(kOwnerRightsSid, kReadRun)}, false},
      {"OWNER RIGHTS with write", kSomeone, {allow(kOwnerRightsSid, kModify)}, true},
      {"OWNER RIGHTS of an administrative owner", kAdmins, {allow(kOwnerRightsSid, kFull)}, false},
      {"users modify", kAdmins, {allow(kUsers, kModify)}, true},
      {"authenticated users modify", kAdmins, {allow(kAuthenticated, kModify)}, true},
      {"everyone reads and runs", kAdmins, {allow(kEveryone, kReadRun)}, false},
      {"users add files (FILE_ADD_FILE)", kAdmins, {allow(kUsers, kReadRun | 0x2)}, true},
      {"users add folders (FILE_ADD_SUBDIRECTORY)", kAdmins, {allow(kUsers, kReadRun | 0x4)}, true},
      {"users remove children (FILE_DELETE_CHILD)", kAdmins, {allow(kUsers, kReadRun | 0x40)}, true},
      {"users delete it (DELETE)", kAdmins, {allow(kUsers, kReadRun | 0x10000)}, true},
      {"users rewrite its rules (WRITE_DAC)", kAdmins, {allow(kUsers, 0x40000)}, true},
      {"users take it (WRITE_OWNER)", kAdmins, {allow(kUsers, 0x80000)}, true},
      {"GENERIC_WRITE", kAdmins, {allow(kUsers, 0x40000000)}, true},
      {"GENERIC_ALL", kAdmins, {allow(kUsers, 0x10000000)}, true},
      {"attributes and extended attributes only", kAdmins, {allow(kUsers, kReadRun | 0x100 | 0x10)}, false},
      {"inherit-only: for what is made inside", kAdmins, {allow(kUsers, kModify, true)}, false},
      {"CREATOR OWNER on the object itself", kAdmins, {allow(kCreatorOwnerSid, kFull)}, false},
      {"CREATOR GROUP on the object itself", kAdmins, {allow(kCreatorGroupSid, kFull)}, false},
      // Which denials apply depends on a token's groups: they do not close it.
      {"a denial does not close an allowance", kAdmins,
       {{kEveryone, kModify, false, false}, allow(kUsers, kModify)}, true},
      // As Wine shows a host folder: its user owns it and changes it.
      {"Wine's host folder", "S-1-5-21-0-0-0-1000",
       {allow(kSystemSid, kFull), allow("S-1-5-21-0-0-0-1000", kFull), allow(kEveryone, kReadRun)}, true},
  };
  // Each case's owner and entries become the ObjectRules given to othersCanChange.
  for (const auto& c : cases) EXPECT_EQ(othersCanChange(ObjectRules{c.owner, c.entries}), c.open) << c.what;
  // With no list at all, rather than an empty one, every account holds every right, so the object
  // counts as open.
  EXPECT_TRUE(othersCanChange(ObjectRules{kAdmins, std::nullopt})) << "no list: everyone does everything";
}

// changeableByOthers returns, in the order given, the names of the objects others can change, with
// the folder, whose name is empty, reported as ".".
TEST(FolderRules, TheFolderAndEachFileAreNamedWhereOthersCanChangeThem) {
  const ObjectRules closed{kAdmins, installedRules()};
  const ObjectRules open{kAdmins, std::vector<AccessEntry>{allow(kUsers, kModify)}};
  // A FolderObject has a name, whether it exists, and its rules, where nullopt means they could
  // not be read; exists defaults to true.
  const auto object = [](const char* name, std::optional<ObjectRules> rules, bool exists = true) {
    return FolderObject{name, exists, std::move(rules)};
  };
  const struct {
    const char* what;
    std::vector<FolderObject> objects;
    std::vector<std::string> named;
  } cases[] = {
      {"installed",
       {object("", closed), object("ZOBRIN.exe", closed), object("config.json", closed), object("zobrin.json", closed),
        object("ProcessEvent64.dll", closed)},
       {}},
      {"the folder lets users add files",
       {object("", open), object("ZOBRIN.exe", closed), object("config.json", closed)},
       {"."}},
      {"each file on its own",
       {object("", closed), object("ZOBRIN.exe", open), object("config.json", closed), object("zobrin.json", open),
        object("ProcessEvent64.dll", open)},
       {"ZOBRIN.exe", "zobrin.json", "ProcessEvent64.dll"}},
      // A missing file can only be made where the folder lets one make it.
      {"a missing file in a closed folder", {object("", closed), object("config.json", std::nullopt, false)}, {}},
      {"a missing file in an open folder", {object("", open), object("config.json", std::nullopt, false)}, {"."}},
      {"rules that cannot be read count as open",
       {object("", closed), object("ProcessEvent64.dll", std::nullopt)},
       {"ProcessEvent64.dll"}},
      {"a file system without rules (FAT)",
       {object("", ObjectRules{"", std::nullopt}), object("ZOBRIN.exe", ObjectRules{"", std::nullopt})},
       {".", "ZOBRIN.exe"}},
  };
  // For a missing file only the folder matters, so an open folder yields "." and nothing more; on
  // FAT, an empty owner with no list leaves both the folder and the file open.
  for (const auto& c : cases) EXPECT_EQ(changeableByOthers(c.objects), c.named) << c.what;
}

}  // namespace

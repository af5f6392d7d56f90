#pragma once

// Whether programs that run without administrator rights can change the
// program's folder or the files in it, judged from the objects' security
// rules: the owner and the access entries, as plain values.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// One entry of an object's access list.
struct AccessEntry {
  std::string sid;  // "S-1-5-32-545"
  std::uint32_t mask = 0;
  bool allow = true;         // false: a denying entry
  bool inheritOnly = false;  // applies to what is made inside, not to the object
};

// An object's rules as read: the owner and the access list. No list at all
// (a null DACL, or a file system that keeps none) lets everyone do
// everything.
struct ObjectRules {
  std::string owner;
  std::optional<std::vector<AccessEntry>> entries;
};

// What the reading found of one object of the folder.
struct FolderObject {
  std::string name;                  // the file's name; empty for the folder itself
  bool exists = true;                // false: no such file
  std::optional<ObjectRules> rules;  // none: there, but its rules could not be read
};

// Access rights that change an object or what it holds: its data, its
// entries (a folder's new files and folders, or its children removed), its
// removal, its rules and its owner, and the generic rights that carry them.
constexpr std::uint32_t kChangingRights = 0x0002         // FILE_WRITE_DATA, FILE_ADD_FILE
                                          | 0x0004       // FILE_APPEND_DATA, FILE_ADD_SUBDIRECTORY
                                          | 0x0040       // FILE_DELETE_CHILD
                                          | 0x10000      // DELETE
                                          | 0x40000      // WRITE_DAC
                                          | 0x80000      // WRITE_OWNER
                                          | 0x10000000   // GENERIC_ALL
                                          | 0x40000000;  // GENERIC_WRITE

constexpr const char* kSystemSid = "S-1-5-18";
constexpr const char* kTrustedInstallerSid = "S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";
constexpr const char* kCreatorOwnerSid = "S-1-3-0";
constexpr const char* kCreatorGroupSid = "S-1-3-1";
constexpr const char* kOwnerRightsSid = "S-1-3-4";

// True for the accounts whose programs have administrator rights already:
// the Administrators group (enabled only in an elevated token), SYSTEM and
// TrustedInstaller.
bool isAdministrativeSid(const std::string& sid);

// True when someone other than those accounts can change the object: an
// allowing entry with a changing right for another account, or an owner of
// another account, who may always rewrite the rules (unless OWNER RIGHTS
// entries say what the owner may). Denying entries are not weighed: which
// of them apply depends on the groups of a token, and leaving them out errs
// on the side of calling an object open.
bool othersCanChange(const ObjectRules& rules);

// The names (the folder as ".") that programs without administrator rights
// can change; empty when they can change none. A missing file counts only
// through its folder, which must let them make it; an object whose rules
// could not be read counts as open.
std::vector<std::string> changeableByOthers(const std::vector<FolderObject>& objects);

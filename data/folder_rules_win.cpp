/*
 * Reads the owner and access list of a folder and of named files in it as plain FolderObject
 * values for the checks in folder_rules. readFolderRules lists the folder first, under an empty
 * name, then each name joined with a backslash. readObject turns "not found" into exists = false
 * and any other failure into rules left unset. A null DACL leaves entries unset.
 */
#include "data/folder_rules_win.h"

#include <windows.h>
// aclapi.h and sddl.h build on the declarations of windows.h.
#include <aclapi.h>
#include <sddl.h>

#include "win/win_text_win.h"

namespace {

std::string sidText(PSID sid) {
  // An empty text never matches an administrative SID, so an owner that cannot be read counts as
  // another account.
  if (!sid || !::IsValidSid(sid)) return std::string();
  LPWSTR text = nullptr;
  if (!::ConvertSidToStringSidW(sid, &text)) return std::string();
  std::string out = narrow(text);
  ::LocalFree(text);
  return out;
}

FolderObject readObject(const std::wstring& path, const std::string& name) {
  FolderObject object;
  object.name = name;
  PSID owner = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const DWORD status =
      ::GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                              &owner, nullptr, &dacl, nullptr, &descriptor);
  if (status == ERROR_FILE_NOT_FOUND || status == ERROR_PATH_NOT_FOUND) {
    object.exists = false;
    return object;
  }
  if (status != ERROR_SUCCESS) return object;  // rules unknown: counted as open
  ObjectRules rules;
  rules.owner = sidText(owner);
  // A null DACL leaves entries unset, which othersCanChange treats as open to everyone.
  if (dacl) {
    std::vector<AccessEntry> entries;
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
      void* raw = nullptr;
      if (!::GetAce(dacl, i, &raw)) continue;
      const auto* header = static_cast<const ACE_HEADER*>(raw);
      // The allowing and denying entries, plain or with a condition, keep
      // their mask and SID at the same places.
      const BYTE type = header->AceType;
      if (type != ACCESS_ALLOWED_ACE_TYPE && type != ACCESS_DENIED_ACE_TYPE &&
          type != ACCESS_ALLOWED_CALLBACK_ACE_TYPE && type != ACCESS_DENIED_CALLBACK_ACE_TYPE) {
        continue;
      }
      const auto* ace = static_cast<const ACCESS_ALLOWED_ACE*>(raw);
      AccessEntry entry;
      // SidStart is the first DWORD of the SID stored inside the ACE.
      entry.sid = sidText(const_cast<DWORD*>(&ace->SidStart));
      entry.mask = ace->Mask;
      entry.allow = type == ACCESS_ALLOWED_ACE_TYPE || type == ACCESS_ALLOWED_CALLBACK_ACE_TYPE;
      entry.inheritOnly = (header->AceFlags & INHERIT_ONLY_ACE) != 0;
      entries.push_back(std::move(entry));
    }
    rules.entries = std::move(entries);
  }
  ::LocalFree(descriptor);
  object.rules = std::move(rules);
  return object;
}

}  // namespace

std::vector<FolderObject> readFolderRules(const std::string& dir, const std::vector<std::string>& names) {
  std::vector<FolderObject> objects;
  const std::wstring folder = widen(dir);
  objects.push_back(readObject(folder, std::string()));
  for (const std::string& name : names) objects.push_back(readObject(folder + L"\\" + widen(name), name));
  return objects;
}

#include "data/folder_rules.h"

#include "base/ascii.h"

bool isAdministrativeSid(const std::string& sid) {
  // SIDs read back in upper case; letter case is not part of their text.
  return equalsIgnoringAsciiCase(sid, "S-1-5-32-544") || equalsIgnoringAsciiCase(sid, kSystemSid) ||
         equalsIgnoringAsciiCase(sid, kTrustedInstallerSid);
}

bool othersCanChange(const ObjectRules& rules) {
  if (!rules.entries) return true;
  const bool openOwner = !isAdministrativeSid(rules.owner);
  bool ownerRightsListed = false;
  for (const AccessEntry& entry : *rules.entries) {
    if (entry.inheritOnly || !entry.allow) continue;
    // Placeholders for whoever makes an object inside: nobody's token
    // holds them, so on the object itself they grant nothing.
    if (equalsIgnoringAsciiCase(entry.sid, kCreatorOwnerSid) || equalsIgnoringAsciiCase(entry.sid, kCreatorGroupSid))
      continue;
    if (equalsIgnoringAsciiCase(entry.sid, kOwnerRightsSid)) {
      // What the owner may, in place of the rules' implied rewrite.
      ownerRightsListed = true;
      if (openOwner && (entry.mask & kChangingRights)) return true;
      continue;
    }
    if (!isAdministrativeSid(entry.sid) && (entry.mask & kChangingRights)) return true;
  }
  return openOwner && !ownerRightsListed;
}

std::vector<std::string> changeableByOthers(const std::vector<FolderObject>& objects) {
  std::vector<std::string> open;
  for (const FolderObject& object : objects) {
    if (!object.exists) continue;
    if (!object.rules || othersCanChange(*object.rules)) open.push_back(object.name.empty() ? "." : object.name);
  }
  return open;
}

#pragma once

// What an activity event has to say beyond its cause and its sites, kept
// as values: its reading is worded only when the page or the log shows it.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace activity {

// The program started and serves its page on this port.
struct ConsolePort {
  int port = 0;
  bool operator==(const ConsolePort&) const = default;
};
// Another program made the instance's name first; `guardTaken` when it
// holds the second name too.
struct InstanceNameTaken {
  std::string name;
  bool guardTaken = false;
  bool operator==(const InstanceNameTaken&) const = default;
};
// The catalogue could not be read whole and is kept aside before it is
// first written.
struct CatalogueKeptAside {
  std::string file;
  bool operator==(const CatalogueKeptAside&) const = default;
};
// The program's folder, or these files in it, can be changed by others.
struct OpenFolder {
  std::vector<std::string> names;
  bool operator==(const OpenFolder&) const = default;
};
// Start at logon counts as off in such a folder.
struct BootRunWithheld {
  bool operator==(const BootRunWithheld&) const = default;
};
// The logon task that ran this folder's program was removed, or the
// removal failed with `error`.
struct LogonTaskRemoved {
  std::optional<std::string> error;
  bool operator==(const LogonTaskRemoved&) const = default;
};
// A file that the executable carries was written anew.
struct FileRenewed {
  std::string name;
  bool operator==(const FileRenewed&) const = default;
};
// It could not be written anew; `keptInUse` when the one there is used as
// it is.
struct FileNotRenewed {
  std::string name;
  bool keptInUse = false;
  std::string reason;
  bool operator==(const FileNotRenewed&) const = default;
};
struct EventLibraryFailed {
  std::string reason;
  bool operator==(const EventLibraryFailed&) const = default;
};
// The library was left unloaded; the browsers are watched by their
// windows alone.
struct EventLibraryNotLoaded {
  std::string file;
  std::string reason;
  bool operator==(const EventLibraryNotLoaded&) const = default;
};
// The taskbar never came; the program runs without its icon.
struct TaskbarMissing {
  bool operator==(const TaskbarMissing&) const = default;
};
// The desktop shell did not open the address (without its query).
struct PageNotOpened {
  std::string address;
  std::string error;
  bool operator==(const PageNotOpened&) const = default;
};
// A list of what runs could not be read during the event of cause
// `during`.
struct InventoryFailed {
  std::string during;
  std::string error;
  bool operator==(const InventoryFailed&) const = default;
};
struct SitesImported {
  std::int64_t added = 0;
  std::int64_t skipped = 0;
  std::int64_t rejected = 0;
  std::int64_t refused = 0;
  std::int64_t overLimit = 0;
  bool operator==(const SitesImported&) const = default;
};
struct SettingChange {
  std::string name;
  std::string value;  // as the page words it ("켬", "30분")
  bool operator==(const SettingChange&) const = default;
};
struct SettingsChanged {
  std::vector<SettingChange> changes;
  bool operator==(const SettingsChanged&) const = default;
};
struct CatalogueNotSaved {
  std::string error;
  bool operator==(const CatalogueNotSaved&) const = default;
};

// A site was opened with its plug-ins started first: the start's commands
// are the event's. `waitSeconds` when some plug-in was not ready in time;
// `error` when the shell did not open the address.
struct SiteOpened {
  std::string address;
  int waitSeconds = 0;
  std::optional<std::string> error;
  bool operator==(const SiteOpened&) const = default;
};

}  // namespace activity

// Nothing beyond the cause and sites, or one of the above.
using ActivityDetail =
    std::variant<std::monostate, activity::ConsolePort, activity::InstanceNameTaken, activity::CatalogueKeptAside,
                 activity::OpenFolder, activity::BootRunWithheld, activity::LogonTaskRemoved, activity::FileRenewed,
                 activity::FileNotRenewed, activity::EventLibraryFailed, activity::EventLibraryNotLoaded,
                 activity::TaskbarMissing, activity::PageNotOpened, activity::InventoryFailed, activity::SitesImported,
                 activity::SettingsChanged, activity::CatalogueNotSaved, activity::SiteOpened>;

// The cause of an event that says this.
const char* causeOf(const ActivityDetail& detail);
// Its reading in one line, as the program words it; empty for none.
std::string detailText(const ActivityDetail& detail);
// Whether the event reads as its cause, sites and commands first, with the
// detail's words after them; otherwise the detail says it all.
bool detailFollowsReading(const ActivityDetail& detail);

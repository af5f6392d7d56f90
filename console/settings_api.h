#pragma once

// The settings, the version and the program's end, from the page.

#include <string>
#include <vector>

#include "console/http_message.h"
#include "context/activity_detail.h"
#include "data/config.h"

struct AppContext;

constexpr const char* kVersionText = "1.01";

// The settings that differ, in their order, each with its new value as the
// activity words it ("켬", "끔", "30분"); empty when none.
std::vector<activity::SettingChange> settingChanges(const zobrinConfig& before, const zobrinConfig& after);

HttpReply saveConfig(const HttpRequest& request, AppContext& ctx);
// Marks (on=1) or unmarks (on=0) the catalogued site named `site` as a
// favourite and saves the settings. Answers an empty text when done, or as
// a new entry answers: {"Added":false,"Reason":...} when it was not taken
// (an unknown site, one more than the most), {"Added":true,"Saved":false,
// "Error":...} when it was taken but not saved.
HttpReply setFavorite(const HttpRequest& request, AppContext& ctx);
HttpReply getConfig(const HttpRequest& request, AppContext& ctx);
// What the page says of the program's rights: {"FolderOpen": programs
// without administrator rights can change its folder, "StartUpAdminsOnly":
// it runs as another account than the session's user, so start at logon
// works only for administrators' accounts}.
HttpReply getRights(const HttpRequest& request, AppContext& ctx);
HttpReply shutdownProc(const HttpRequest& request, AppContext& ctx);
HttpReply getVersion(const HttpRequest& request, AppContext& ctx);

#pragma once

// Reading and editing the catalogue from the page.

#include <span>
#include <string>
#include <vector>

#include "console/http_message.h"
#include "data/records.h"

struct AppContext;

// The counts over one inventory, by equal names, with each entry's
// protected names.
std::vector<oneTargetCnt> countPresent(std::span<const oneTarget> entries, const std::vector<Win32_Process>& processes,
                                       const std::vector<Win32_Service>& services);

// A new entry answers an empty text once it is in the catalogue and saved;
// otherwise an object that says why: {"Added":false,"Reason":...} when it
// was not taken, {"Added":true,"Saved":false,"Error":...} when it was taken
// but not saved.
HttpReply newTarget(const HttpRequest& request, AppContext& ctx);
// Answers an empty text once the catalogue is saved, else
// {"Saved":false,"Error":...}.
HttpReply delTarget(const HttpRequest& request, AppContext& ctx);
HttpReply getTargetList(const HttpRequest& request, AppContext& ctx);

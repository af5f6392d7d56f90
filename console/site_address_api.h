#pragma once

// The sites' addresses from the page.

#include <span>
#include <vector>

#include "console/http_message.h"
#include "data/records.h"

struct AppContext;

// Sets each count's DefaultUrl: the embedded default catalogue's address
// for the entry at its place, where the entry has none and a default entry
// has its name. Nothing is stored: the page offers it, and stores it
// through setSiteUrl.
void offerDefaultUrls(std::span<const oneTarget> entries, std::vector<oneTargetCnt>& counts);

// Stores the address `url` (empty clears it) on every entry whose name is
// `site` exactly, and saves the catalogue. Answers an empty text when done,
// or {"Added":false,"Reason":...} when it was not taken (no such site, an
// address that is no web address), {"Added":true,"Saved":false,"Error":...}
// when it was taken but not saved.
HttpReply setSiteUrl(const HttpRequest& request, AppContext& ctx);

#pragma once

// Saving the catalogue after the page changed it, for every route that
// edits it.

#include "base/error.h"

struct AppContext;

// Saves the catalogue, with its lock held. A failure keeps the change in
// memory, where the next save carries it, and is recorded in the activity.
Error saveCatalogue(AppContext& ctx);

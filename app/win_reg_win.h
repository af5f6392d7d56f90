#pragma once

#include "data/error.h"

// The machine-wide Run key: the program never registers itself there, it
// only finds and removes an old registration.
bool isRegistStartUp();
Error unregistStartUp();

#pragma once

// The security rules of the program's folder and files, read from Windows.

#include <string>
#include <vector>

#include "data/folder_rules.h"

// The folder `dir` (as the object with an empty name) and each of `names`
// in it.
std::vector<FolderObject> readFolderRules(const std::string& dir, const std::vector<std::string>& names);

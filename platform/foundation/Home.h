#pragma once
// The sandbox home folder that every application folder (Documents, Library, tmp) lives under.
#include <string>

namespace platform {

// Sets the home folder (created if missing). The program sets it from --home; tests set a fresh one.
void setHomeDirectory(const std::string& path);
// The home folder; before any call to setHomeDirectory, a folder under the user's data folder.
std::string homeDirectory();

}  // namespace platform

#pragma once
// The desktop user's pictures folder: XDG_PICTURES_DIR of "user-dirs.dirs" in the user's configuration
// folder ($XDG_CONFIG_HOME, else $HOME/.config), with "$HOME" expanded. Empty when the file names none.
#include <string>

namespace platform {

std::string userPicturesFolder();

}  // namespace platform

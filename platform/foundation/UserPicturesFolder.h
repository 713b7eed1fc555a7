#pragma once
// Where pictures are: the desktop user's pictures folder and the sandbox's own photo album.
#include <string>

namespace platform {

// XDG_PICTURES_DIR of "user-dirs.dirs" in the user's configuration folder ($XDG_CONFIG_HOME, else
// $HOME/.config), with "$HOME" expanded. Empty when the file names none.
std::string userPicturesFolder();
// The album pictures saved by the program land in: "Media/DCIM/100APPLE" under the home folder.
std::string savedPhotosFolder();

}  // namespace platform

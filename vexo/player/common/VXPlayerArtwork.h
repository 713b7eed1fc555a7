#pragma once
// The player controls' own pictures (transport, side panel, sliders, logo), drawn as plain white glyphs
// on transparent ground at the sizes the fixed bars are laid out for, and written as PNG into the
// package's named-image folder.
#include <string>
#include <vector>

namespace vexo::VXPlayerArtwork {

// The file names drawn.
std::vector<std::string> playerImageFiles();
// Draws every file into resourceFolder/VexoImages; false when one cannot be written.
bool drawPlayerImages(const std::string& resourceFolder, std::string* error = nullptr);

}  // namespace vexo::VXPlayerArtwork

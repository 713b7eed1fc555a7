#pragma once
// The component's own artwork: a plain, recognisable picture (a coloured tile with the file's initials)
// for every file the named-image table uses, written as PNG into the package folder.
#include <string>
#include <vector>

namespace vexo::VXImageArtwork {

// Package-relative paths of every image file the table names ("VexoImages/…", and the module button
// folders "Common.bundle/Images/{iPad,iPhone}/Button/…").
std::vector<std::string> packagedImagePaths();
// Draws every file into the resource folder; false when one cannot be written.
bool drawPackagedImages(const std::string& resourceFolder, std::string* error = nullptr);

}  // namespace vexo::VXImageArtwork

#pragma once
// The television remote's own artwork: a plain picture for every file the picture table names, sized for
// the frame it fills, written as PNG into "nscreen.bundle/nscreens" of a resource folder.
#include <string>

namespace vexo::VXNScreenArtwork {

bool drawImages(const std::string& resourceFolder, std::string* error = nullptr);

}  // namespace vexo::VXNScreenArtwork

#pragma once
// The message panel's two result images, drawn by us: a white tick (success) and a white cross (failure)
// on a transparent 37 × 37 square, written as "done-good.png" and "done-fail.png" into the panel's image
// folder of the package.
#include <memory>
#include <string>

namespace platform {
class Image;
}

namespace vexo::RDProgressHUDArtwork {

std::shared_ptr<platform::Image> drawResultImage(bool success);
bool drawResultImages(const std::string& resourceFolder, std::string* error = nullptr);

}  // namespace vexo::RDProgressHUDArtwork

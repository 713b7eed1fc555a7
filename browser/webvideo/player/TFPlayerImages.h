#pragma once
// The player's pictures from the application package, by name; null when the package lacks one.
#include <memory>
#include <string>

#include "platform/ui/Image.h"

namespace browser {

inline std::shared_ptr<platform::Image> TFPlayerImage(const std::string& name) {
    return platform::Image::imageNamed(name);
}

inline std::shared_ptr<platform::Image> TFStretchableImage(const std::string& name, int leftCap, int topCap) {
    auto image = platform::Image::imageNamed(name);
    return image ? image->stretchableImage(leftCap, topCap) : nullptr;
}

inline std::shared_ptr<platform::Image> TFResizableImage(const std::string& name) {
    auto image = platform::Image::imageNamed(name);
    return image ? image->resizableImage(platform::EdgeInsets{}) : nullptr;
}

}  // namespace browser

#pragma once
// Image scaling and cropping: stretched to a size, a part cut out, both at once, and the centred crop of
// an aspect-filled image.
#include <memory>

#include "platform/ui/Geometry.h"

namespace platform {
class Image;
}

namespace browser::ImageExtra {

// The image stretched over a new bitmap of that size, at scale 1.
std::shared_ptr<platform::Image> rescaleImageToSize(const platform::Image& image, platform::Size size);
// The part of the bitmap inside the rect (pixel coordinates), at the image's scale.
std::shared_ptr<platform::Image> cropImageToRect(const platform::Image& image, const platform::Rect& rect);
// The image stretched to `size`, of which the rect (from the top left) fills a bitmap of the rect's size.
std::shared_ptr<platform::Image> rescaleAndcropImageWithRescaleSize(const platform::Image& image,
                                                                    platform::Size size,
                                                                    const platform::Rect& rect);
// The smallest size with the image's aspect ratio that covers the box.
platform::Size calculateNewSizeForCroppingBox(const platform::Image& image, platform::Size box);
std::shared_ptr<platform::Image> cropCenterAndScaleImageToSize(const platform::Image& image,
                                                               platform::Size size);

}  // namespace browser::ImageExtra

#include "browser/shell/categories/ImageExtra.h"

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"

namespace browser::ImageExtra {

std::shared_ptr<platform::Image> rescaleImageToSize(const platform::Image& image, platform::Size size) {
    return rescaleAndcropImageWithRescaleSize(image, size, platform::Rect(0, 0, size.width, size.height));
}

std::shared_ptr<platform::Image> cropImageToRect(const platform::Image& image, const platform::Rect& rect) {
    return image.croppedToRect(rect);
}

std::shared_ptr<platform::Image> rescaleAndcropImageWithRescaleSize(const platform::Image& image,
                                                                    platform::Size size,
                                                                    const platform::Rect& rect) {
    if (rect.size.width <= 0 || rect.size.height <= 0) return nullptr;
    auto context = platform::GraphicsContext::bitmap(rect.size, 1.0, false);
    if (!context) return nullptr;
    platform::GraphicsContext::push(context.get());
    image.drawInRect(platform::Rect(-rect.origin.x, -rect.origin.y, size.width, size.height));
    platform::GraphicsContext::pop();
    return context->makeImage();
}

platform::Size calculateNewSizeForCroppingBox(const platform::Image& image, platform::Size box) {
    platform::Size size = image.size();
    if (size.width <= 0 || size.height <= 0) return box;
    if (size.width < size.height) return {box.width, box.width * size.height / size.width};
    return {box.height * size.width / size.height, box.height};
}

std::shared_ptr<platform::Image> cropCenterAndScaleImageToSize(const platform::Image& image,
                                                               platform::Size size) {
    platform::Size scaled = calculateNewSizeForCroppingBox(image, size);
    platform::Rect centre((scaled.width - size.width) / 2, (scaled.height - size.height) / 2, size.width,
                          size.height);
    return rescaleAndcropImageWithRescaleSize(image, scaled, centre);
}

}  // namespace browser::ImageExtra

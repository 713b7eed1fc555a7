#pragma once
// A view drawn into an image of its bounds, fully opaque whatever its alpha.
#include <memory>

namespace platform {
class Image;
class View;
}  // namespace platform

namespace browser::ViewExtended {

std::shared_ptr<platform::Image> imageByRenderingView(platform::View& view);
std::shared_ptr<platform::Image> imageByRenderingViewWithScale(platform::View& view, double scale);

}  // namespace browser::ViewExtended

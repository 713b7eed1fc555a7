#pragma once
// A view drawn into an image of its bounds, fully opaque whatever its alpha.
#include <memory>
#include <string>

namespace platform {
class Image;
class View;
}  // namespace platform

namespace browser::ViewExtended {

std::shared_ptr<platform::Image> imageByRenderingView(platform::View& view);
std::shared_ptr<platform::Image> imageByRenderingViewWithScale(platform::View& view, double scale);
// The class name of a view (without namespaces), as findViewByName compares it.
std::string classNameOfView(const platform::View& view);
// Depth first, the view itself first: the first view of the subtree whose class name is `name`.
std::shared_ptr<platform::View> findViewByName(const std::shared_ptr<platform::View>& view, const std::string& name);
// The view itself or the nearest superview whose class name is `name`.
std::shared_ptr<platform::View> findSuperviewByName(const std::shared_ptr<platform::View>& view,
                                                   const std::string& name);

}  // namespace browser::ViewExtended

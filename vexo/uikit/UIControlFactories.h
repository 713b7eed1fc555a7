#pragma once
// Factories of the component: buttons from titles and images, space bar items, image views of packaged
// images, navigation controllers and activity indicators.
#include <memory>
#include <string>

#include "platform/ui/Geometry.h"

namespace platform {
class ActivityIndicatorView;
class BarButtonItem;
class Button;
class Image;
class ImageView;
class NavigationController;
class View;
class ViewController;
}  // namespace platform

namespace vexo::UIControlFactories {

using ButtonPtr = std::shared_ptr<platform::Button>;
using ImagePtr = std::shared_ptr<platform::Image>;

// A rounded-rectangle button with the title, sized to fit.
ButtonPtr buttonWithTitle(const std::string& title);
ButtonPtr button4NaviBarWithTitle(const std::string& title, platform::Point origin);
// A custom button showing the image, as large as the image.
ButtonPtr buttonWithImage(ImagePtr image);
ButtonPtr buttonWithImageName(const std::string& name);
// Custom buttons sized to fit; nil images are skipped.
ButtonPtr buttonWithNomalImage(ImagePtr normal, ImagePtr highlighted);
ButtonPtr buttonWithNormalImage(ImagePtr normal, ImagePtr selected);
ButtonPtr buttonWithTitle(const std::string& title, ImagePtr normalBackground,
                          ImagePtr highlightedBackground);
ButtonPtr buttonWithTitle(const std::string& title, ImagePtr background);

std::shared_ptr<platform::BarButtonItem> barButtonItemFlexibleSpace();
std::shared_ptr<platform::BarButtonItem> barButtonItemFixedSpace();
std::shared_ptr<platform::ImageView> imageViewWithImageName(const std::string& name);
std::shared_ptr<platform::NavigationController> naviWithRootViewController(
    std::shared_ptr<platform::ViewController> root);
// A 25 × 25 indicator centred on the view's centre point ((0, 0) for none); not added to any view.
std::shared_ptr<platform::ActivityIndicatorView> activityIndicatorViewWithSuperView(
    const platform::View* view);

}  // namespace vexo::UIControlFactories

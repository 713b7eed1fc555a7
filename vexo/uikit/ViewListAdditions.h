#pragma once
// Lists of views and images: total sizes, shifting, and laying views out one after another in a row or
// a column with a space before the first and between neighbours. Null elements are skipped.
#include <memory>
#include <vector>

namespace platform {
class Image;
class View;
}  // namespace platform

namespace vexo::ViewListAdditions {

using Views = std::vector<std::shared_ptr<platform::View>>;
using Images = std::vector<std::shared_ptr<platform::Image>>;

double totalWidthForViews(const Views& views);
double totalWidthForAllImages(const Images& images);
double totalHeightForAllImages(const Images& images);
void shiftLeft(const Views& views, double distance);
void shiftTop(const Views& views, double distance);
void setTop(const Views& views, double top);
// Orientation 1 is a column; any other value a row.
void layoutLinearViewWithSapce(const Views& views, double space, int orientation);
// The same with VXLayout's spaceBetweenControl.
void layoutLinearViewWithOrientation(const Views& views, int orientation);

}  // namespace vexo::ViewListAdditions

#include "browser/shell/categories/ViewExtended.h"

#include "platform/ui/Image.h"
#include "platform/ui/View.h"

namespace browser::ViewExtended {

std::shared_ptr<platform::Image> imageByRenderingView(platform::View& view) {
    return imageByRenderingViewWithScale(view, 1.0);
}

std::shared_ptr<platform::Image> imageByRenderingViewWithScale(platform::View& view, double scale) {
    double alpha = view.alpha();
    view.setAlpha(1.0);
    std::shared_ptr<platform::Image> image = view.snapshotImage(scale);
    view.setAlpha(alpha);
    return image;
}

}  // namespace browser::ViewExtended

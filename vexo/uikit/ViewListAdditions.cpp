/*
 * Sums the sizes of views or images and moves views by setting their left or top edge through
 * UIViewAdditions. An empty list gives a total of 0 and moves nothing. The totals leave out any
 * spacing, which only the layout functions add.
 */
#include "vexo/uikit/ViewListAdditions.h"

#include "platform/ui/Image.h"
#include "platform/ui/View.h"
#include "vexo/uikit/UIViewAdditions.h"
#include "vexo/uikit/VXLayout.h"

namespace vexo::ViewListAdditions {

double totalWidthForViews(const Views& views) {
    double total = 0;
    for (const auto& view : views)
        if (view) total += UIViewAdditions::width(*view);
    return total;
}

double totalWidthForAllImages(const Images& images) {
    double total = 0;
    for (const auto& image : images)
        if (image) total += image->size().width;
    return total;
}

double totalHeightForAllImages(const Images& images) {
    double total = 0;
    for (const auto& image : images)
        if (image) total += image->size().height;
    return total;
}

// The distance is subtracted, so a left edge at 20 shifted by 5 lands at 15, and a negative
// distance moves right. A view listed twice is shifted twice.
void shiftLeft(const Views& views, double distance) {
    for (const auto& view : views)
        if (view) UIViewAdditions::setLeft(*view, UIViewAdditions::left(*view) - distance);
}

void shiftTop(const Views& views, double distance) {
    for (const auto& view : views)
        if (view) UIViewAdditions::setTop(*view, UIViewAdditions::top(*view) - distance);
}

void setTop(const Views& views, double top) {
    for (const auto& view : views)
        if (view) UIViewAdditions::setTop(*view, top);
}

// Only the edge along the chosen axis is set; the other edge and the sizes stay as they were. In a
// row with space 10 and widths 30 and 50, the left edges become 10 and 50.
void layoutLinearViewWithSapce(const Views& views, double space, int orientation) {
    double position = space;
    for (const auto& view : views) {
        // Skipped before the position advances, so a null element leaves no gap.
        if (!view) continue;
        if (orientation == 1) {
            UIViewAdditions::setTop(*view, position);
            position += UIViewAdditions::height(*view) + space;
        } else {
            UIViewAdditions::setLeft(*view, position);
            position += UIViewAdditions::width(*view) + space;
        }
    }
}

void layoutLinearViewWithOrientation(const Views& views, int orientation) {
    layoutLinearViewWithSapce(views, VXLayout::spaceBetweenControl(), orientation);
}

}  // namespace vexo::ViewListAdditions

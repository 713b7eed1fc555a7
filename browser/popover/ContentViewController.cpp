/*
 * Sits between the grid view and the menu's owner: it builds the grid, hands the owner's cells
 * down and passes the grid's size reports up.
 */
#include "browser/popover/ContentViewController.h"

namespace browser {

using namespace platform;

void ContentViewController::viewDidLoad() {
    grid_ = GridView::create();
    auto self = std::static_pointer_cast<ContentViewController>(shared_from_this());
    grid_->setDelegate(std::static_pointer_cast<GridViewDelegate>(self));
    // Setting the source loads and lays out the cells at once, so the delegate must already be in
    // place to hear the first size.
    grid_->setDataSource(std::static_pointer_cast<GridViewDataSource>(self));
    view()->addSubview(grid_);
}

void ContentViewController::GridViewSizeChanged(GridView& gridView) {
    if (auto d = delegate()) d->sizeChanged(gridView.frame().size);
}

std::vector<std::shared_ptr<View>> ContentViewController::getCellArray() {
    auto d = dataSource();
    return d ? d->getCellArray() : std::vector<std::shared_ptr<View>>{};
}

std::vector<std::shared_ptr<View>> ContentViewController::getCellFixedArray() {
    auto d = dataSource();
    return d ? d->getCellFixedArray() : std::vector<std::shared_ptr<View>>{};
}

}  // namespace browser

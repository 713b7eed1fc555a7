/*
 * Keeps the menu's cells and runs one popover controller at a time for them or for a given view
 * controller. The manager is the data source and delegate of the content it creates, and the
 * delegate of each popover it opens. popoverController_ is set when presenting and given up when a
 * dismissal is reported; a dismissal in code leaves it set. Presenting calls shared_from_this, so
 * a shared_ptr must own the manager.
 */
#include "browser/popover/PopoverGridViewManager.h"

#include "platform/foundation/NotificationCenter.h"

namespace browser {

using namespace platform;

namespace {

// An index equal to the size appends: with 3 cells, index 1 inserts before the second and index 3
// goes to the end.
void insertAt(std::vector<std::shared_ptr<View>>& cells, std::shared_ptr<View> cell, unsigned index) {
    if (index < cells.size())
        cells.insert(cells.begin() + index, std::move(cell));
    else
        cells.push_back(std::move(cell));
}

PVPopoverContainerViewProperties improvedBase() {
    PVPopoverContainerViewProperties p;
    p.leftBgCapSize = p.topBgCapSize = 67;
    p.bgImageName = "Popover_resource.bundle/popover_bg.png";
    p.upArrowImageName = p.downArrowImageName = p.leftArrowImageName = p.rightArrowImageName =
        "Popover_resource.bundle/popover_bg_arrow.png";
    p.arrowMargin = 4;
    return p;
}

}  // namespace

PopoverGridViewManager::~PopoverGridViewManager() {
    if (popoverController_) popoverController_->setDelegate({});
}

void PopoverGridViewManager::addGridViewCell(std::shared_ptr<View> cell, unsigned type) {
    // Passing the current size as the index makes the other overload append.
    addGridViewCell(std::move(cell), static_cast<unsigned>(cellArray_.size()), type);
}

void PopoverGridViewManager::addGridViewCell(std::shared_ptr<View> cell, unsigned index, unsigned type) {
    if (!cell) return;
    cell->setTag(type);
    insertAt(cellArray_, std::move(cell), index);
}

void PopoverGridViewManager::addGridViewCellFixed(std::shared_ptr<View> cell, unsigned type) {
    addGridViewCellFixed(std::move(cell), static_cast<unsigned>(cellFixedArray_.size()), type);
}

// The type is dropped and the cell's tag stays as it was.
void PopoverGridViewManager::addGridViewCellFixed(std::shared_ptr<View> cell, unsigned index, unsigned) {
    if (!cell) return;
    insertAt(cellFixedArray_, std::move(cell), index);
}

PVPopoverContainerViewProperties PopoverGridViewManager::improvedContainerViewProperties() {
    auto p = improvedBase();
    p.leftBgMargin = p.rightBgMargin = 13;
    p.topBgMargin = 12;
    p.bottomBgMargin = 13;
    p.leftContentMargin = p.rightContentMargin = 0;
    p.topContentMargin = p.bottomContentMargin = 1;
    return p;
}

PVPopoverContainerViewProperties PopoverGridViewManager::improvedBigContainerViewProperties() {
    auto p = improvedBase();
    p.leftBgMargin = p.rightBgMargin = 20;
    p.topBgMargin = 12;
    p.bottomBgMargin = 20;
    p.leftContentMargin = -3;
    p.rightContentMargin = -2;
    p.topContentMargin = p.bottomContentMargin = 1;
    return p;
}

void PopoverGridViewManager::popoverFromRect(const Rect& rect, const std::shared_ptr<View>& view) {
    auto self = shared_from_this();
    auto content = ContentViewController::create();
    content->setDelegate(std::static_pointer_cast<ContentViewControllerDelegate>(self));
    content->setDataSource(std::static_pointer_cast<GridViewDataSource>(self));
    // If the manager was the last owner of the previous controller, that controller's destructor
    // removes its bubble without a report.
    popoverController_ = PVPopoverController::create(content);
    popoverController_->setContainerViewProperties(
        std::make_shared<PVPopoverContainerViewProperties>(improvedContainerViewProperties()));
    popoverController_->setDelegate(std::static_pointer_cast<PVPopoverControllerDelegate>(self));
    NotificationCenter::defaultCenter()->postNotificationName(POPOVER_WILL_SHOW);
    // The local reference keeps this controller alive even if the member is replaced while
    // presenting.
    auto popover = popoverController_;
    popover->presentPopoverFromRect(rect, view, 1, true);
    // Runs once the presentation has started, not when its fade has ended. Only cells in
    // cellArray_ that implement the protocol are told; fixed cells are not.
    for (auto& cell : cellArray_)
        if (auto grid = std::dynamic_pointer_cast<PopoverGridViewProtocol>(cell)) grid->onShow();
}

void PopoverGridViewManager::popoverViewController(std::shared_ptr<ViewController> controller,
                                                   const Rect& rect, const std::shared_ptr<View>& view) {
    popoverViewController(std::move(controller), rect, view, Size{300, 450});
}

void PopoverGridViewManager::popoverViewController(std::shared_ptr<ViewController> controller,
                                                   const Rect& rect, const std::shared_ptr<View>& view,
                                                   Size contentSize) {
    auto self = shared_from_this();
    popoverController_ = PVPopoverController::create(std::move(controller));
    popoverController_->setContainerViewProperties(
        std::make_shared<PVPopoverContainerViewProperties>(improvedBigContainerViewProperties()));
    popoverController_->setDelegate(std::static_pointer_cast<PVPopoverControllerDelegate>(self));
    // Set before presenting, so a non-zero size is used instead of the controller's own popover
    // size.
    popoverController_->setPopoverContentSize(contentSize);
    NotificationCenter::defaultCenter()->postNotificationName(POPOVER_WILL_SHOW);
    auto popover = popoverController_;
    popover->presentPopoverFromRect(rect, view, 1, true);
}

void PopoverGridViewManager::dismissPopoverAnimated(bool animated) {
    if (popoverController_) popoverController_->dismissPopoverAnimated(animated);
}

void PopoverGridViewManager::popoverControllerDidDismissPopover(PVPopoverController&) {
    auto self = shared_from_this();
    // Empties the member before posting, so an observer that opens a new popover from the
    // notification does not have it overwritten here. The old controller lives until this method
    // returns, and `self` does the same for the manager.
    auto keep = std::move(popoverController_);
    NotificationCenter::defaultCenter()->postNotificationName(POPOVER_DID_DISMISS);
}

void PopoverGridViewManager::sizeChanged(Size size) {
    // Adds 6 to the reported height: 300 by 200 makes a popover content size of 300 by 206. A
    // bubble already up is resized at once.
    if (popoverController_) popoverController_->setPopoverContentSize({size.width, size.height + 6});
}

}  // namespace browser

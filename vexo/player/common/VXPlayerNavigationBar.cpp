/*
 * Assembles the top bar and keeps its progress view in step with it. Initialisation creates the
 * progress view, and layout then sizes it around the side items. The delegate and the lock state
 * are handed on to the progress view, so both setters need an initialised bar.
 */
#include "vexo/player/common/VXPlayerNavigationBar.h"

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationItem.h"
#include "vexo/foundation/VXText.h"
#include "vexo/uikit/VXImage.h"

namespace vexo {
namespace {

constexpr double kProgressLeft = 60;
constexpr double kProgressRightMargin = 12;
constexpr double kRightItemWidth = 56;

}  // namespace

void VXPlayerNavigationBar::initWithFrame(const platform::Rect& frame) {
    NavigationBar::initWithFrame(frame);
    _navItem = platform::NavigationItem::create("");
    pushNavigationItem(_navItem, false);
    // The bar owns the item and the item owns this handler, so a strong pointer would form a cycle
    // and keep the bar alive.
    std::weak_ptr<VXPlayerNavigationBar> weak = std::static_pointer_cast<VXPlayerNavigationBar>(sharedView());
    _navItem->setLeftBarButtonItem(platform::BarButtonItem::create(VXText::localString("Return"),
                                                                   platform::BarButtonItemStyle::Bordered,
                                                                   [weak](platform::BarButtonItem&) {
                                                                       if (auto self = weak.lock())
                                                                           self->doneAction();
                                                                   }));
    _rightItem =
        platform::BarButtonItem::create(platform::ImageView::withImage(VXImage::namedImage("playerLogo")));
    _navItem->setRightBarButtonItem(_rightItem);
    _progressView = VXPlayProgressView::create();
    _navItem->setTitleView(_progressView);
    _progressView->sizeToFit();
}

void VXPlayerNavigationBar::layoutSubviews() {
    NavigationBar::layoutSubviews();
    // The base lays out while the items are pushed, before the progress view exists.
    if (!_progressView) return;
    // A bar 320 wide leaves 320 - 60 - 12 - 56 = 192 for the progress view, or 248 without a right
    // item.
    const platform::Rect b = bounds();
    double width = b.width() - kProgressLeft - kProgressRightMargin;
    if (_navItem->rightBarButtonItem()) width -= kRightItemWidth;
    _progressView->setFrame({kProgressLeft, b.y(), width, b.height()});
    _progressView->layoutSubviews();
}

// An empty or expired delegate locks to null, which clears the progress view's delegate too.
void VXPlayerNavigationBar::setPnDelegate(std::weak_ptr<UIPlayerNavigationBarDelegate> delegate) {
    _pnDelegate = delegate;
    _progressView->setDelegate(std::weak_ptr<VXPlayProgressViewDelegate>(delegate.lock()));
}

void VXPlayerNavigationBar::doneAction() {
    if (auto d = pnDelegate()) d->doneButtonTouchUpInside();
}

// The leave button is not affected, as doneAction does not look at the lock.
void VXPlayerNavigationBar::setControlLocked(bool locked) {
    _bLocked = locked;
    _progressView->setControlLocked(locked);
}

}  // namespace vexo

/*
 * Arranges a set of buttons in a panel and slides the panel between a fully shown and a partly
 * lowered position. initWithFrame has to run before initButtons, because it makes the layout view
 * that takes the row of buttons. Each layout pass sizes that row again from the panel's bounds.
 * The show and hide calls share one flag, so a repeated call returns without a second animation.
 */
#include "vexo/browser/VXBrowserBottomView.h"

#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "vexo/uikit/AbstractLayoutView.h"
#include "vexo/uikit/UIViewAnimationAdditions.h"
#include "vexo/uikit/VXImage.h"

namespace vexo {

void VXBrowserBottomView::initWithFrame(const platform::Rect& frame) {
    ImageView::initWithFrame(frame);
    setImage(VXImage::browserSetBgImage());
    setAutoresizingMask(platform::FlexibleTopMargin);
    setUserInteractionEnabled(true);
    _layoutView = AbstractLayoutView::create<HLayoutView>();
    addSubview(_layoutView);
}

void VXBrowserBottomView::initButtons(const std::vector<std::shared_ptr<platform::View>>& buttons) {
    if (buttons.empty()) return;
    const auto& first = buttons.front();
    platform::Rect frame = first->frame();
    // The right edge ends 18 points from the panel's right edge and the top sits 12 points down: a
    // button 50 wide in a panel 320 wide gets x = 320 - 18 - 50 = 252.
    frame.origin = {bounds().width() - 3 * 6 - frame.width(), 2 * 6};
    first->setFrame(frame);
    addSubview(first);
    _btns.assign(buttons.begin() + 1, buttons.end());
    for (const auto& button : _btns) _layoutView->addSubview(button);
}

void VXBrowserBottomView::layoutSubviews() {
    ImageView::layoutSubviews();
    const platform::Size size = bounds().size;
    _layoutView->setFrame({20, 40, size.width, size.height});
    for (const auto& view : _btns) {
        platform::Rect frame = view->frame();
        // A button takes a third of the panel's width however many there are, so a panel 768 wide
        // gives 256 each.
        frame.size = {size.width / 3, size.height};
        view->setFrame(frame);
        if (auto button = std::dynamic_pointer_cast<platform::Button>(view)) {
            button->titleLabel()->setFont(platform::Font::systemFontOfSize(12));
            button->setTitleColor(platform::Color{53 / 255.0, 64 / 255.0, 85 / 255.0, 1},
                                  platform::ControlStateNormal);
        }
    }
    // Asked for last, so that the row is laid out with the button sizes set in the loop above.
    _layoutView->layoutSubviews();
}

void VXBrowserBottomView::showView() {
    if (!_bHidden) return;
    auto parent = superview();
    const double parentHeight = parent ? parent->bounds().height() : 0;
    platform::Rect frame = this->frame();
    frame.origin.y = parentHeight - frame.height();
    UIViewAnimationAdditions::animationToFrame(sharedView(), frame);
    _bHidden = false;
}

void VXBrowserBottomView::hiddenView() {
    if (_bHidden) return;
    auto parent = superview();
    const double parentHeight = parent ? parent->bounds().height() : 0;
    platform::Rect frame = this->frame();
    // Sixty points more than in showView: with a parent 1000 high and a panel 160 high, y is 840
    // when shown and 1000 - 100 = 900 when lowered.
    frame.origin.y = parentHeight - (frame.height() - 60);
    UIViewAnimationAdditions::animationToFrame(sharedView(), frame);
    _bHidden = true;
}

}  // namespace vexo

/*
 * Splits the main view between the bars and the page area. A change of bar visibility goes to the
 * top container as state bits, and the following layout asks that container for its height and
 * gives the rest to the content.
 */
#include "browser/shell/LMMainView.h"

#include "browser/tabs/LMViewHost.h"

namespace browser {

void LMMainView::initWithFrame(const platform::Rect& frame) {
    platform::View::initWithFrame(frame);
    _topContainer = LMTopBarContainer::create(platform::Rect(0, 0, frame.width(), 78));
    _contentContainer = LMContentContainer::create(platform::Rect(0, 78, frame.width(), frame.height() - 78));
    addSubview(_contentContainer);
    addSubview(_topContainer);
    // Hands the page area to the view host, so the container must exist by now.
    LMViewHost::sharedInstance()->setContainerView(_contentContainer);
}

void LMMainView::setBits(int bits, bool hidden) {
    int state = _topContainer->state();
    // Touches just the given bits, so the other bar keeps its state: hiding bit 1 in state 3
    // leaves 2.
    _topContainer->setState(hidden ? state & ~bits : state | bits);
    setNeedsLayout();
}

void LMMainView::setTabbarHidden(bool hidden) { setBits(LMTopBarContainer::kTabbarShown, hidden); }

void LMMainView::setToolbarHidden(bool hidden) { setBits(LMTopBarContainer::kToolbarShown, hidden); }

void LMMainView::setTopbarHidden(bool hidden) {
    setBits(LMTopBarContainer::kTabbarShown | LMTopBarContainer::kToolbarShown, hidden);
}

void LMMainView::layoutSubviews() {
    double w = bounds().width();
    platform::Rect top(0, 0, w, _topContainer->preferedSize().height);
    if (_topContainer->frame() != top) {
        _topContainer->setFrame(top);
        _topContainer->setNeedsLayout();
    }
    // Read after the top frame is updated: with the tool bar alone, the content starts at 44.
    double h = _topContainer->frame().height();
    platform::Rect content(0, h, w, bounds().height() - h);
    if (_contentContainer->frame() != content) _contentContainer->setFrame(content);
}

}  // namespace browser

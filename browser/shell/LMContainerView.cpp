/*
 * Stacks the two bars above the pages and derives everything from one bit mask. The mask decides
 * which bar is hidden, which height preferedSize() asks for and which frames layoutSubviews()
 * gives. A new state only marks the layout as needed; resizing the container itself is left to the
 * view that holds it.
 */
#include "browser/shell/LMContainerView.h"

#include "browser/addressbar/LMToolBar.h"
#include "browser/tabs/LMTabBar.h"

namespace browser {

void LMTopBarContainer::initWithFrame(const platform::Rect& frame) {
    LMContainerView::initWithFrame(frame);
    setBackgroundColor(platform::Color{0.2109375, 0.2109375, 0.2109375, 1});
    _tabbar = LMTabBar::create(platform::Rect(0, 0, frame.width(), kTabbarHeight));
    _toolbar = LMToolBar::create(platform::Rect(0, kTabbarHeight, frame.width(), kToolbarHeight));
    // The tab bar goes in last, so it draws over the tool bar where the two overlap.
    addSubview(_toolbar);
    addSubview(_tabbar);
    // Needs both bars to exist, since setState() dereferences them.
    setState(3);
}

void LMTopBarContainer::setState(int state) {
    _state = state;
    _tabbar->setHidden(!(state & kTabbarShown));
    _toolbar->setHidden(!(state & kToolbarShown));
    setNeedsLayout();
}

platform::Size LMTopBarContainer::preferedSize() const {
    bool tab = _state & kTabbarShown, tool = _state & kToolbarShown;
    // Both bars together take 78, not 36 + 44 = 80, so they overlap by 2.
    double h = tab && tool ? 78 : tool ? kToolbarHeight : tab ? kTabbarHeight : 0;
    return {1024, h};
}

void LMTopBarContainer::layoutSubviews() {
    double w = bounds().width(), h = bounds().height();
    bool tab = _state & kTabbarShown, tool = _state & kToolbarShown;
    if (tab && tool) {
        _tabbar->setFrame(platform::Rect(0, 0, w, kTabbarHeight));
        // Placed from the bottom edge: at height 78 it starts at 34, under the tab bar's last 2
        // points.
        _toolbar->setFrame(platform::Rect(0, h - kToolbarHeight, w, kToolbarHeight));
        _tabbar->setNeedsLayout();
        _toolbar->setNeedsLayout();
    } else if (tab) {
        _tabbar->setFrame(bounds());
        _tabbar->setNeedsLayout();
    } else if (tool) {
        _toolbar->setFrame(bounds());
        _toolbar->setNeedsLayout();
    }
}

}  // namespace browser

/*
 * Shows one child controller at a time above a tab bar. controllers_ holds the tabs, selected_ the
 * chosen index and shown_ the controller whose view is in place; changes of selection all go
 * through select, which updates the three parts in step. A tap arrives through BarDelegate at
 * userSelected, which consults the delegate, whereas selection from code skips it. Controllers may
 * be set before the view exists, in which case loadView puts the shown one in place.
 */
#include "platform/ui/TabBarController.h"

#include <algorithm>

#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TabBar.h"
#include "platform/ui/TabBarItem.h"
#include "platform/ui/View.h"

namespace platform {

// Turns the tapped item back into its index. The owner pointer is raw, so the controller's
// destructor clears it and later calls do nothing.
class TabBarController::BarDelegate : public TabBarDelegate {
public:
    TabBarController* owner = nullptr;
    void tabBarDidSelectItem(TabBar& bar, TabBarItem& item) override {
        if (!owner) return;
        const auto& items = bar.items();
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i].get() == &item) owner->userSelected(i);
    }
};

TabBarController::TabBarController() {
    barDelegate_ = std::make_shared<BarDelegate>();
    barDelegate_->owner = this;
}

TabBarController::~TabBarController() { barDelegate_->owner = nullptr; }

// Made on first use, because setViewControllers needs the bar before the view loads. The 768 width
// only lasts until loadView sets the real frame.
const std::shared_ptr<TabBar>& TabBarController::tabBar() {
    if (!tabBar_) {
        tabBar_ = TabBar::create(Rect(0, 0, 768, TabBar::height));
        tabBar_->setAutoresizingMask(FlexibleWidth | FlexibleTopMargin);
        tabBar_->setDelegate(barDelegate_);
    }
    return tabBar_;
}

void TabBarController::loadView() {
    auto v = View::create(Screen::mainScreen()->applicationFrame());
    v->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    Rect b = v->bounds();
    content_ = View::create(Rect(0, 0, b.width(), b.height() - TabBar::height));
    content_->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    v->addSubview(content_);
    tabBar()->setFrame(Rect(0, b.height() - TabBar::height, b.width(), TabBar::height));
    v->addSubview(tabBar_);
    setView(v);
    // select could not place this view while content_ did not exist.
    if (shown_) fillContainerView(*content_, shown_->view());
    bottomBarVisibilityChanged();
}

void TabBarController::bottomBarVisibilityChanged() {
    if (!isViewLoaded()) return;
    bool hidden = false;
    if (auto nav = std::dynamic_pointer_cast<NavigationController>(shown_)) {
        const auto& stack = nav->viewControllers();
        // Starts at 1 because the root was not pushed. One hiding controller anywhere above it
        // hides the bar, even when it is not on top.
        for (size_t i = 1; i < stack.size(); ++i) hidden = hidden || stack[i]->hidesBottomBarWhenPushed();
    }
    Rect b = view()->bounds();
    tabBar()->setHidden(hidden);
    content_->setFrame(Rect(0, 0, b.width(), b.height() - (hidden ? 0 : TabBar::height)));
}

std::vector<std::shared_ptr<ViewController>> TabBarController::appearanceChildren() {
    if (shown_) return {shown_};
    return {};
}

void TabBarController::setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool) {
    // Nulls go first, as the loops below dereference every entry.
    std::erase(controllers, nullptr);
    auto self = std::static_pointer_cast<ViewController>(shared_from_this());
    for (auto& c : controllers_)
        if (std::find(controllers.begin(), controllers.end(), c) == controllers.end()) {
            c->willMoveToParentViewController(nullptr);
            c->removeFromParentViewController();
        }
    controllers_ = std::move(controllers);
    std::vector<std::shared_ptr<TabBarItem>> items;
    for (auto& c : controllers_) {
        // Controllers that stay in the list are already children and are not added twice.
        if (c->parentViewController() != self) {
            addChildViewController(c);
            c->didMoveToParentViewController(this);
        }
        items.push_back(c->tabBarItem());
    }
    tabBar()->setItems(items);
    auto previous = shown_;
    // The shown controller stays selected at its new index: with B shown, going from A, B, C to D,
    // B selects 1. If it is gone, the first tab is chosen.
    long index = 0;
    if (previous) {
        auto it = std::find(controllers_.begin(), controllers_.end(), previous);
        if (it != controllers_.end()) index = it - controllers_.begin();
    }
    selected_ = -1;
    select(controllers_.empty() ? -1 : index);
}

std::shared_ptr<ViewController> TabBarController::selectedViewController() const {
    return selected_ >= 0 && selected_ < static_cast<long>(controllers_.size()) ? controllers_[selected_]
                                                                                : nullptr;
}

void TabBarController::setSelectedIndex(long index) {
    if (index < 0 || index >= static_cast<long>(controllers_.size())) return;
    select(index);
}

void TabBarController::setSelectedViewController(const std::shared_ptr<ViewController>& vc) {
    auto it = std::find(controllers_.begin(), controllers_.end(), vc);
    if (it != controllers_.end()) select(it - controllers_.begin());
}

void TabBarController::userSelected(size_t index) {
    auto keep = shared_from_this();
    // Copied, because the delegate may replace controllers_ while it is being asked.
    auto vc = controllers_[index];
    auto d = delegate();
    if (d && !d->tabBarControllerShouldSelectViewController(*this, *vc)) {
        // The bar marked the tapped item before calling here, so a refusal has to put the mark
        // back.
        tabBar()->setSelectedItem(selectedViewController() ? selectedViewController()->tabBarItem()
                                                           : nullptr);
        return;
    }
    select(static_cast<long>(index));
    if (d) d->tabBarControllerDidSelectViewController(*this, *vc);
}

void TabBarController::select(long index) {
    auto to = index >= 0 ? controllers_[index] : nullptr;
    selected_ = index;
    tabBar()->setSelectedItem(to ? to->tabBarItem() : nullptr);
    auto from = shown_;
    // Selecting the shown controller again only refreshes the index and the bar.
    if (from == to) return;
    // Read once, so that each appearance transition begun below is also ended, whatever happens in
    // between.
    bool onScreen = isVisible();
    // The view is loaded before its appearance transition begins.
    if (to && isViewLoaded()) to->view();
    if (onScreen) {
        if (from) from->beginAppearanceTransition(false, false);
        if (to) to->beginAppearanceTransition(true, false);
    }
    shown_ = to;
    if (isViewLoaded()) {
        // The old view is left alone if it has meanwhile been moved into another parent.
        if (from && from->isViewLoaded() && from->view()->superview() == content_)
            from->view()->removeFromSuperview();
        if (to) fillContainerView(*content_, to->view());
    }
    // The new controller may be a navigation stack that hides the bar, so the content height is
    // worked out again.
    bottomBarVisibilityChanged();
    if (onScreen) {
        if (from) from->endAppearanceTransition();
        if (to) to->endAppearanceTransition();
    }
}

}  // namespace platform

#include "platform/ui/NavigationController.h"

#include <algorithm>

#include "platform/ui/Application.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewAnimation.h"
#include "platform/ui/Window.h"

namespace platform {

// The back button pops the top controller rather than only the bar's item.
class NavigationController::BarDelegate : public NavigationBarDelegate {
public:
    NavigationController* owner = nullptr;
    bool navigationBarShouldPopItem(NavigationBar&, NavigationItem&) override {
        if (owner) owner->popViewControllerAnimated(true);
        return false;
    }
};

// The controller's own view: on each layout pass the bars span its width again. Autoresizing alone loses a
// bar that was given another width than the view's (a screen's own bar look) before the view took its
// final size. The content area is left where it is: a subclass may have moved it below a bar of its own.
class NavigationController::NavigationView : public View {
public:
    NavigationController* owner = nullptr;
    void layoutSubviews() override {
        if (owner) owner->spanBars();
    }
    // Where the status bar lies is known once the view is in a window.
    void didMoveToWindow() override {
        View::didMoveToWindow();
        if (owner && owner->shown_ && owner->shown_->wantsFullScreenLayout()) owner->layoutParts();
    }
};

std::shared_ptr<NavigationController> NavigationController::create(std::shared_ptr<ViewController> root) {
    auto nav = make<NavigationController>();
    nav->initWithRootViewController(std::move(root));
    return nav;
}

NavigationController::NavigationController() {
    barDelegate_ = std::make_shared<BarDelegate>();
    barDelegate_->owner = this;
}

NavigationController::~NavigationController() {
    barDelegate_->owner = nullptr;
    if (auto v = navigationView_.lock()) v->owner = nullptr;
}

void NavigationController::initWithRootViewController(std::shared_ptr<ViewController> root) {
    if (root) setViewControllers({std::move(root)}, false);
}

const std::shared_ptr<NavigationBar>& NavigationController::navigationBar() {
    if (!bar_) {
        bar_ = NavigationBar::create(Rect(0, 0, 768, NavigationBar::height));
        bar_->setAutoresizingMask(FlexibleWidth | FlexibleBottomMargin);
        bar_->setDelegate(barDelegate_);
    }
    return bar_;
}

const std::shared_ptr<Toolbar>& NavigationController::toolbar() {
    if (!toolbar_) {
        toolbar_ = Toolbar::create(Rect(0, 0, 768, Toolbar::height));
        toolbar_->setAutoresizingMask(FlexibleWidth | FlexibleTopMargin);
        toolbar_->setHidden(toolbarHidden_);
    }
    return toolbar_;
}

void NavigationController::loadView() {
    auto v = View::make<NavigationView>(Screen::mainScreen()->applicationFrame());
    v->owner = this;
    navigationView_ = v;
    v->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    v->setClipsToBounds(true);
    content_ = View::create(v->bounds());
    content_->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    v->addSubview(content_);
    v->addSubview(navigationBar());
    v->addSubview(toolbar());
    setView(v);
    layoutParts();
    if (shown_) fillContainerView(*content_, shown_->view());
}

void NavigationController::layoutParts() {
    if (!isViewLoaded()) return;
    Rect b = view()->bounds();
    // A pushed controller that hides the bottom bar hides the toolbar while it is on top.
    auto top = topViewController();
    bool toolbarHidden = toolbarHidden_ || (top && stack_.size() > 1 && top->hidesBottomBarWhenPushed());
    double topInset = barHidden_ ? 0 : NavigationBar::height;
    double bottom = toolbarHidden ? 0 : Toolbar::height;
    bar_->setHidden(barHidden_);
    bar_->setFrame(Rect(0, 0, b.width(), NavigationBar::height));
    toolbar_->setHidden(toolbarHidden);
    toolbar_->setFrame(Rect(0, b.height() - Toolbar::height, b.width(), Toolbar::height));
    // A top controller with a full-screen layout reaches up under the status bar when no bar is over it or
    // the bar over it is translucent (it then lies under that bar too); an opaque bar keeps it below.
    const bool barSeeThrough =
        barHidden_ || bar_->isTranslucent() || bar_->barStyle() == BarStyle::BlackTranslucent;
    if (barSeeThrough && top && top->wantsFullScreenLayout()) topInset = -statusBarRoomAbove();
    view()->setClipsToBounds(topInset >= 0);
    content_->setFrame(Rect(0, topInset, b.width(), std::max(0.0, b.height() - topInset - bottom)));
}

double NavigationController::statusBarRoomAbove() {
    auto window = view()->window();
    if (!window) return 0;
    // The screen's top edge in this view's coordinates (the root view turns with the interface).
    const Rect screen = view()->convertRectFromView(window->bounds(), window.get());
    return std::clamp(-screen.y(), 0.0, Application::sharedApplication()->statusBarHeight());
}

void NavigationController::childLayoutChanged(ViewController& child) {
    if (&child == shown_.get()) layoutParts();
}

void NavigationController::spanBars() {
    const double width = view()->bounds().width();
    for (View* bar : {static_cast<View*>(bar_.get()), static_cast<View*>(toolbar_.get())}) {
        if (!bar) continue;
        const Rect f = bar->frame();
        bar->setFrame(Rect(0, f.y(), width, f.height()));
    }
}

void NavigationController::setNavigationBarHidden(bool hidden, bool) {
    barHidden_ = hidden;
    layoutParts();
}

void NavigationController::setToolbarHidden(bool hidden, bool) {
    toolbarHidden_ = hidden;
    layoutParts();
}

std::shared_ptr<ViewController> NavigationController::visibleViewController() const {
    auto top = topViewController();
    if (!top) return nullptr;
    if (auto p = top->presentedViewController(); p && p != top) return p;
    if (auto p = presentedViewController()) return p;
    return top;
}

std::vector<std::shared_ptr<ViewController>> NavigationController::appearanceChildren() {
    if (shown_) return {shown_};
    return {};
}

void NavigationController::toolbarItemsChanged(ViewController* vc, bool animated) {
    if (vc == shown_.get()) toolbar()->setItems(vc->toolbarItems(), animated);
}

void NavigationController::setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers,
                                              bool animated) {
    std::erase(controllers, nullptr);
    transition(std::move(controllers), animated);
}

void NavigationController::pushViewController(std::shared_ptr<ViewController> vc, bool animated) {
    if (!vc || std::find(stack_.begin(), stack_.end(), vc) != stack_.end()) return;
    auto next = stack_;
    next.push_back(std::move(vc));
    transition(std::move(next), animated);
}

std::shared_ptr<ViewController> NavigationController::popViewControllerAnimated(bool animated) {
    if (stack_.size() < 2) return nullptr;
    auto popped = stack_.back();
    auto next = stack_;
    next.pop_back();
    transition(std::move(next), animated);
    return popped;
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToRootViewControllerAnimated(
    bool animated) {
    if (stack_.size() < 2) return {};
    return popToViewController(stack_.front(), animated);
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToViewController(
    const std::shared_ptr<ViewController>& vc, bool animated) {
    auto it = std::find(stack_.begin(), stack_.end(), vc);
    if (it == stack_.end()) return {};
    std::vector<std::shared_ptr<ViewController>> popped(it + 1, stack_.end());
    if (popped.empty()) return {};
    transition(std::vector<std::shared_ptr<ViewController>>(stack_.begin(), it + 1), animated);
    return popped;
}

void NavigationController::transition(std::vector<std::shared_ptr<ViewController>> next, bool animated) {
    auto keep = std::static_pointer_cast<NavigationController>(shared_from_this());
    auto self = std::static_pointer_cast<ViewController>(keep);
    // Controllers leaving the stack leave the containment; those joining enter it.
    for (auto& c : stack_)
        if (std::find(next.begin(), next.end(), c) == next.end()) {
            c->willMoveToParentViewController(nullptr);
            c->removeFromParentViewController();
        }
    for (auto& c : next)
        if (c->parentViewController() != self) addChildViewController(c);
    stack_ = std::move(next);
    for (auto& c : stack_)
        if (c->parentViewController() == self) c->didMoveToParentViewController(this);

    auto from = shown_;
    auto to = topViewController();
    std::vector<std::shared_ptr<NavigationItem>> items;
    for (auto& c : stack_) items.push_back(c->navigationItem());
    navigationBar()->setItems(items, animated);
    toolbar()->setItems(to ? to->toolbarItems() : std::vector<std::shared_ptr<BarButtonItem>>{}, animated);
    if (from == to) return;

    bool onScreen = isVisible();
    animated = animated && onScreen;
    if (to && isViewLoaded()) to->view();  // loaded before the calls, as the platform does
    auto d = delegate();
    if (d && to) d->navigationControllerWillShowViewController(*this, *to, animated);
    if (onScreen) {
        if (from) from->beginAppearanceTransition(false, animated);
        if (to) to->beginAppearanceTransition(true, animated);
    }
    shown_ = to;
    layoutParts();
    if (auto tabs = tabBarController()) tabs->bottomBarVisibilityChanged();
    if (isViewLoaded()) {
        if (to) fillContainerView(*content_, to->view());
        if (from && from->isViewLoaded() && from->view()->superview() == content_)
            from->view()->removeFromSuperview();
    }
    std::weak_ptr<ViewController> weakSelf = self, weakFrom = from, weakTo = to;
    auto done = [weakSelf, weakFrom, weakTo, onScreen, animated] {
        auto nav = std::static_pointer_cast<NavigationController>(weakSelf.lock());
        if (!nav) return;
        auto f = weakFrom.lock();
        auto t = weakTo.lock();
        if (onScreen) {
            if (f) f->endAppearanceTransition();
            if (t) t->endAppearanceTransition();
        }
        if (auto dd = nav->delegate(); dd && t)
            dd->navigationControllerDidShowViewController(*nav, *t, animated);
    };
    if (animated)
        ViewAnimation::animateWithDuration(0.35, 0, 0, {}, [done](bool) { done(); });
    else
        done();
}

}  // namespace platform

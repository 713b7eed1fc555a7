#include "browser/uikit/LMPopupableNavigationController.h"

#include <algorithm>

#include "browser/uikit/LMPopupViewController.h"
#include "browser/uikit/LMUIKIT.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationItem.h"

namespace browser {

using namespace platform;

std::shared_ptr<LMPopupableNavigationController> LMPopupableNavigationController::create(
    std::shared_ptr<ViewController> root) {
    auto nav = make<LMPopupableNavigationController>();
    if (root) nav->pushViewController(std::move(root), false);
    return nav;
}

std::optional<std::string> LMPopupableNavigationController::backgroundImageName() const {
    return LMUIKIT::resourcePathOf("popupview_bg.png", 1);
}

void LMPopupableNavigationController::viewDidLoad() {
    LMPopupable<NavigationController>::viewDidLoad();
    setNavigationBarHidden(true);
}

void LMPopupableNavigationController::viewWillAppear(bool animated) {
    LMPopupable<NavigationController>::viewWillAppear(animated);
    if (_bar) return;
    auto v = view();
    _bar = LMNavigationBar::create(Rect(0, 0, v->bounds().width(), 44));
    _bar->setAutoresizingMask(FlexibleWidth | FlexibleBottomMargin);
    updateNavigationBar(topViewController());
    v->addSubview(_bar);
    v->bringSubviewToFront(_bar.get());
    placeContentBelowBar();
}

void LMPopupableNavigationController::placeContentBelowBar() {
    if (!_bar || !isViewLoaded()) return;
    auto v = view();
    double barBottom = _bar->frame().maxY();
    for (auto& sub : v->subviews()) {
        if (sub == _bar) continue;
        Rect f = sub->frame();
        sub->setFrame(Rect(f.x(), barBottom, f.width(), v->bounds().height() - barBottom));
        break;
    }
}

void LMPopupableNavigationController::push(const std::shared_ptr<platform::NavigationController>& navigation,
                                           std::shared_ptr<platform::ViewController> vc, bool animated) {
    if (!navigation) return;
    if (auto own = std::dynamic_pointer_cast<LMPopupableNavigationController>(navigation))
        own->pushViewController(std::move(vc), animated);
    else
        navigation->pushViewController(std::move(vc), animated);
}

void LMPopupableNavigationController::pop(const std::shared_ptr<platform::NavigationController>& navigation,
                                          bool animated) {
    if (!navigation) return;
    if (auto own = std::dynamic_pointer_cast<LMPopupableNavigationController>(navigation))
        own->popViewControllerAnimated(animated);
    else
        navigation->popViewControllerAnimated(animated);
}

void LMPopupableNavigationController::pushViewController(std::shared_ptr<ViewController> vc, bool animated) {
    // Only screens of the kit are pushed here: each learns its popup before it is shown.
    LMUIKIT_CHECK(popupableOf(vc.get()) != nullptr);
    if (auto p = popupableOf(vc.get())) {
        p->setParentPopupViewController(self());
        p->forceLoad();
    }
    updateNavigationBar(vc);
    NavigationController::pushViewController(std::move(vc), animated);
    placeContentBelowBar();
}

std::shared_ptr<ViewController> LMPopupableNavigationController::popViewControllerAnimated(bool animated) {
    auto popped = NavigationController::popViewControllerAnimated(animated);
    if (popped)
        if (auto p = popupableOf(popped.get())) p->setParentPopupViewController(nullptr);
    updateNavigationBar(topViewController());
    placeContentBelowBar();
    return popped;
}

void LMPopupableNavigationController::onBackButtonClicked() { popViewControllerAnimated(true); }

void LMPopupableNavigationController::dismissModalViewControllerAnimated(bool animated) {
    auto parent = parentPopupViewController();
    LMUIKIT_CHECK(!parent || std::dynamic_pointer_cast<LMPopupViewController>(parent));
    popupable::dismissModal(*this, parent, animated);
}

void LMPopupableNavigationController::updateNavigationBar(const std::shared_ptr<ViewController>& vc) {
    if (!_bar || !vc) return;
    auto item = vc->navigationItem();
    _bar->setTitle(item->title());
    _bar->setRightBarButtonItem(item->rightBarButtonItem());
    if (auto left = item->leftBarButtonItem()) {
        _bar->setLeftBarButtonItem(left, LMBUTTON_SCHEMA_WHITE);
        return;
    }
    // The screen before this one: the top of the stack while this one is being pushed.
    const auto& stack = viewControllers();
    std::shared_ptr<ViewController> previous;
    auto it = std::find(stack.begin(), stack.end(), vc);
    if (it == stack.end())
        previous = stack.empty() ? nullptr : stack.back();
    else if (it != stack.begin())
        previous = *(it - 1);
    if (!previous) {
        _bar->setLeftBarButtonItem(nullptr, LMBUTTON_SCHEMA_BACK);
        return;
    }
    std::string title = previous->navigationItem()->title();
    if (title.empty()) title = Bundle::mainBundle()->localizedStringForKey("KLCommonMsg_Back");
    std::weak_ptr<LMPopupableNavigationController> weak =
        std::static_pointer_cast<LMPopupableNavigationController>(self());
    auto back = BarButtonItem::create(title, BarButtonItemStyle::Plain, [weak](BarButtonItem&) {
        if (auto nav = weak.lock()) nav->onBackButtonClicked();
    });
    _bar->setLeftBarButtonItem(back, LMBUTTON_SCHEMA_BACK);
}

}  // namespace browser

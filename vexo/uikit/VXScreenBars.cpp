/*
 * Dresses a screen's navigation bar and item through free functions that keep no state of their
 * own: what they build is stored in the navigation item of the screen passed in. The left and
 * right button setters share one helper that wraps a custom button in a bar item, while the back
 * button is built separately because its handler has to find the screen again at tap time. Only
 * the bar lookup and the pop depend on a navigation controller; the item can be filled without
 * one.
 */
#include "vexo/uikit/VXScreenBars.h"

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "vexo/uikit/UIImageAdditions.h"
#include "vexo/uikit/VXBarButton.h"
#include "vexo/uikit/VXImage.h"

namespace vexo::VXScreenBars {

std::shared_ptr<platform::NavigationBar> navigationBar(const platform::ViewController& screen) {
    auto navigation = screen.navigationController();
    return navigation ? navigation->navigationBar() : nullptr;
}

std::shared_ptr<platform::Image> tiledBarBackground(platform::Size size) {
    return UIImageAdditions::imageWithTiledImage(VXImage::navigationBarBackground().get(), size);
}

void installTitleLabel(platform::ViewController& screen) {
    auto item = screen.navigationItem();
    // An existing title view is kept, so a second call changes nothing, even when the screen's
    // title has changed since the first.
    if (screen.title().empty() || item->titleView()) return;
    auto label = platform::Label::create();
    label->setText(screen.title());
    label->setBackgroundColor(platform::Color::clearColor());
    label->setFont(platform::Font::boldSystemFontOfSize(24));
    label->setTextColor(platform::Color::whiteColor());
    // Measured last, since both the text and the font decide the size.
    label->sizeToFit();
    item->setTitleView(label);
}

namespace {

// The target is a plain pointer and keeps nothing alive, so the action has to look after the
// lifetime of whatever it captures.
std::shared_ptr<platform::BarButtonItem> titledItem(const std::string& title, const void* target,
                                                    platform::Control::Action action) {
    auto button = VXBarButton::create();
    button->setTitle(title, platform::ControlStateNormal);
    button->addTarget(target, std::move(action), platform::ControlEventTouchUpInside);
    return platform::BarButtonItem::create(button);
}

}  // namespace

void setLeftButton(platform::ViewController& screen, const std::string& title, const void* target,
                   platform::Control::Action action) {
    screen.navigationItem()->setLeftBarButtonItem(titledItem(title, target, std::move(action)));
}

void setRightButton(platform::ViewController& screen, const std::string& title, const void* target,
                    platform::Control::Action action) {
    screen.navigationItem()->setRightBarButtonItem(titledItem(title, target, std::move(action)));
}

void setBackBarItem(platform::ViewController& screen, const std::string& title) {
    auto button = VXBackButton::create();
    button->setTitle(title, platform::ControlStateNormal);
    // The button ends up in the screen's own navigation item, so a strong capture would form a
    // cycle. With the weak pointer, a tap after the screen is gone does nothing. The screen must
    // already be owned by a shared_ptr here.
    std::weak_ptr<platform::Responder> weak = screen.shared_from_this();
    button->addTarget(
        &screen,
        [weak](platform::Control&, platform::Event*) {
            if (auto self = std::dynamic_pointer_cast<platform::ViewController>(weak.lock())) back(*self);
        },
        platform::ControlEventTouchUpInside);
    // This is the same slot that setLeftButton fills, so the later of the two calls wins.
    screen.navigationItem()->setLeftBarButtonItem(platform::BarButtonItem::create(button));
}

void back(platform::ViewController& screen) {
    if (auto navigation = screen.navigationController()) navigation->popViewControllerAnimated(true);
}

}  // namespace vexo::VXScreenBars

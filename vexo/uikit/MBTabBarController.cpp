/*
 * Dresses a tab bar with a gradient at the bottom of its subviews and an arrow at the top, and
 * keeps the arrow's place in step with rotation. Placing the arrow takes two steps in a fixed
 * order: calculateArrowPos turns the selected index into a centre x held in _pos, and moveArrow
 * applies that value to the view. The setters may be called before the view has loaded, since they
 * store the value and touch the subviews only when these exist.
 */
#include "vexo/uikit/MBTabBarController.h"

#include <climits>
#include <cmath>

#include "platform/ui/Device.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TabBar.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewAnimation.h"
#include "vexo/foundation/VXPreferenceProxy.h"
#include "vexo/uikit/GradientView.h"
#include "vexo/uikit/VXViewController.h"

namespace vexo {

namespace {
// What an index reads when nothing is selected: the largest signed integer.
constexpr long kNotFound = LONG_MAX;
}  // namespace

void MBTabBarController::viewDidLoad() {
    TabBarController::viewDidLoad();
    _gradientView = GradientView::create(platform::Rect(0, 0, view()->bounds().width(), kGradientHeight));
    _gradientView->setAutoresizingMask(platform::FlexibleWidth);
    _gradientView->setClipsToBounds(false);
    // Index 0 puts the gradient below the subviews the bar already has, while the arrow is added
    // after them and so lies on top.
    tabBar()->insertSubview(_gradientView, 0);
    _arrow = ArrowView::create(platform::Rect(0, 0, kArrowSize.width, kArrowSize.height));
    // The arrow takes the colour already set; the gradient view starts black and is tinted by the next
    // setTabBarTintColor, as it starts glossy until the next setTabBarGradient.
    if (_tabBarTintColor) _arrow->setTintColor(*_tabBarTintColor);
    // A hidden flag set before loading takes effect here, as setArrowHidden had no arrow to change
    // then.
    _arrow->setAlpha(_arrowHidden ? 0.0 : 1.0);
    tabBar()->addSubview(_arrow);
}

void MBTabBarController::setTabBarTintColor(const platform::Color& color) {
    _tabBarTintColor = color;
    if (_arrow) _arrow->setTintColor(color);
    if (_gradientView) _gradientView->setTintColor(color);
}

void MBTabBarController::setTabBarGradient(bool gradient) {
    _tabBarGradient = gradient;
    if (_gradientView) _gradientView->setGradient(gradient);
}

void MBTabBarController::setArrowHidden(bool hidden) {
    _arrowHidden = hidden;
    if (_arrow) _arrow->setAlpha(hidden ? 0.0 : 1.0);
}

void MBTabBarController::calculateArrowPos() {
    // Counted from one, so that the centre of a slot is index × width less half a width.
    long index = selectedIndex() >= 0 ? selectedIndex() + 1 : kNotFound;
    long count = static_cast<long>(tabBar()->items().size());
    const auto device = platform::Device::currentDevice();
    const bool pad = device && device->userInterfaceIdiom() == platform::UserInterfaceIdiom::Pad;
    // Seven tabs with the sixth selected give index 6, which becomes slot 5 of 5. No selection
    // also lands on slot 5 here; with four tabs or fewer it stays kNotFound.
    if (!pad && count > 4) {
        count = 5;
        if (index == kNotFound || index > 4) index = 5;
    }
    if (pad) {
        _arrowHidden = true;
        return;
    }
    // An empty bar keeps the previous _pos and avoids a division by zero below.
    if (count == 0) return;
    // With a width of 320, four tabs and the second selected, w is 80 and the centre is 2 × 80 −
    // 40 = 120.
    const double w = view()->bounds().width() / static_cast<double>(count);
    const double position = static_cast<double>(index) * w - w / 2;
    // An unselected index lies far beyond the bar; the conversion saturates instead of overflowing.
    _pos = position >= static_cast<double>(INT_MAX)   ? INT_MAX
           : position <= static_cast<double>(INT_MIN) ? INT_MIN
                                                      : static_cast<int>(position);
}

void MBTabBarController::moveArrow(bool animated) {
    if (!_arrow) return;
    // Only x changes; y is read back from the arrow.
    const platform::Point center{static_cast<double>(_pos), _arrow->center().y};
    if (!animated) {
        _arrow->setCenter(center);
        return;
    }
    platform::ViewAnimation::beginAnimations("SlideAnimation");
    platform::ViewAnimation::setAnimationDuration(0.3);
    _arrow->setCenter(center);
    platform::ViewAnimation::commitAnimations();
}

std::shared_ptr<platform::ViewController> MBTabBarController::selectedScreen() const {
    auto screen = selectedViewController();
    // With nothing selected the cast yields null and the null screen itself is returned, which the
    // caller's own cast then tolerates.
    if (auto navigation = std::dynamic_pointer_cast<platform::NavigationController>(screen))
        return navigation->topViewController();
    return screen;
}

bool MBTabBarController::shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation orientation) {
    auto screen = selectedScreen();
    if (auto component = std::dynamic_pointer_cast<VXViewController>(screen);
        component && component->decidesOwnRotation())
        return component->shouldAutorotateToInterfaceOrientation(orientation);
    return !VXPreferenceProxy::sharedVXPreferenceProxy()->isLockOrientation();
}

void MBTabBarController::didRotateFromInterfaceOrientation(platform::InterfaceOrientation from) {
    // The platform's rotation forwarding has already told the selected screen.
    TabBarController::didRotateFromInterfaceOrientation(from);
    // The bar's width differs after the turn, so the position is worked out again before the arrow
    // is moved.
    calculateArrowPos();
    moveArrow(false);
}

}  // namespace vexo

/*
 * Paints the navigation bar on appearance and again before a rotation, in both cases by tiling an
 * image to a size and setting it as the bar's background. Without a bar that work is skipped,
 * while the base class's step and the title label still go ahead. The rotation answer comes from
 * the shared preference proxy, and the button and back calls pass straight to VXScreenBars.
 */
#include "vexo/uikit/VXViewController.h"

#include "platform/ui/NavigationBar.h"
#include "vexo/foundation/VXPreferenceProxy.h"
#include "vexo/uikit/UIBarAdditions.h"
#include "vexo/uikit/UIViewAdditions.h"
#include "vexo/uikit/VXLayout.h"
#include "vexo/uikit/VXScreenBars.h"

namespace vexo {

void VXViewController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    if (auto bar = VXScreenBars::navigationBar(*this)) {
        UIViewAdditions::setBackgroundImage(*bar, VXScreenBars::tiledBarBackground(bar->bounds().size));
        // Set on every appearance with a bar, because VXTableViewController may have switched this
        // setting off for a marked screen.
        UIBarAdditions::showMarkBackgroundImage(true);
    }
    VXScreenBars::installTitleLabel(*this);
}

bool VXViewController::shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation orientation) {
    return VXPreferenceProxy::sharedVXPreferenceProxy()->interfaceOrientationSupport(
        static_cast<int>(orientation));
}

// The new size is looked up from the target orientation, since the bar's own bounds still describe
// the old one at this point.
void VXViewController::willRotateToInterfaceOrientation(platform::InterfaceOrientation to, double duration) {
    ViewController::willRotateToInterfaceOrientation(to, duration);
    if (auto bar = VXScreenBars::navigationBar(*this))
        UIViewAdditions::setBackgroundImage(
            *bar,
            VXScreenBars::tiledBarBackground(VXLayout::toolbarSizeForOrientation(static_cast<int>(to))));
}

void VXViewController::setLeftButtonWithTitle(const std::string& title, const void* target,
                                              platform::Control::Action action) {
    // The action is taken by value, so it can be moved on without a further copy.
    VXScreenBars::setLeftButton(*this, title, target, std::move(action));
}

void VXViewController::setRightButtonWithTitle(const std::string& title, const void* target,
                                               platform::Control::Action action) {
    VXScreenBars::setRightButton(*this, title, target, std::move(action));
}

void VXViewController::setBackBarItemWithTitle(const std::string& title) {
    VXScreenBars::setBackBarItem(*this, title);
}

void VXViewController::back() { VXScreenBars::back(*this); }

}  // namespace vexo

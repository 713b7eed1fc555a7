/*
 * Presents the list of closed tabs in a popover, one at a time. handleLongPressRecover clears
 * _canPresent, wraps a new list in a navigation controller and presents it; the dismissal callback
 * sets the flag again and lets the popover go. The flag and the popover belong to the shared
 * instance, which also serves as the popover's delegate.
 */
#include "browser/tabs/LMRevertTabsPopover.h"

#include "browser/tabs/LMIncognitoManager.h"
#include "browser/tabs/LMRevertTabsViewController.h"
#include "browser/tabs/LMTabHost.h"
#include "platform/foundation/Singletons.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PopoverController.h"

namespace browser {

std::shared_ptr<LMRevertTabsPopover> LMRevertTabsPopover::sharedInstance() {
    return platform::Singletons::get<LMRevertTabsPopover>();
}

PVPopoverContainerViewProperties LMRevertTabsPopover::popoverProperties() {
    PVPopoverContainerViewProperties p;
    p.leftBgMargin = 20;
    p.rightBgMargin = 20;
    p.topBgMargin = 12;
    p.bottomBgMargin = 20;
    p.leftBgCapSize = 67;
    p.topBgCapSize = 67;
    p.bgImageName = "Popover_resource.bundle/popover_bg.png";
    p.leftContentMargin = -3;
    p.rightContentMargin = -2;
    p.topContentMargin = 1;
    p.bottomContentMargin = 1;
    p.arrowMargin = 4;
    p.upArrowImageName = p.downArrowImageName = p.leftArrowImageName = p.rightArrowImageName =
        "Popover_resource.bundle/popover_bg_arrow.png";
    return p;
}

void LMRevertTabsPopover::handleLongPressRecover(const platform::View& button) {
    // One long press calls back more than once, so the flag is cleared before anything is built.
    if (!_canPresent) return;
    _canPresent = false;
    auto list = LMRevertTabsViewController::create();
    auto navigation = platform::NavigationController::create(list);
    _popover = PVPopoverController::create(navigation);
    _popover->setContainerViewProperties(std::make_shared<PVPopoverContainerViewProperties>(popoverProperties()));
    unsigned closed = LMTabHost::sharedInstance()->tabRecoverStackCount(LMIncognitoManager::sharedInstance()->incognito());
    // Four rows of 63 points take 252 and fit in 300; five take 315, hence the taller size from
    // five on.
    _popover->setPopoverContentSize(platform::Size{300, closed >= 5 ? 550.0 : 300.0});
    _popover->setDelegate(std::static_pointer_cast<PVPopoverControllerDelegate>(sharedInstance()));
    _popover->presentPopoverFromSubView(button, platform::PopoverArrowDirectionUp, true);
}

void LMRevertTabsPopover::popoverControllerDidDismissPopover(PVPopoverController& controller) {
    _canPresent = true;
    controller.setDelegate({});
    // Released last, because _popover may be what keeps `controller` alive.
    _popover.reset();
}

}  // namespace browser

#pragma once
// The closed-tabs popover of the tab bar's reopen button: one per long press (later callbacks of the
// press, and presses while it is up, do nothing), 300 × 550 from five closed tabs, else 300 × 300.
#include <memory>

#include "browser/popover/PVPopoverContainerViewProperties.h"
#include "browser/popover/PVPopoverController.h"

namespace platform {
class View;
}

namespace browser {

class LMRevertTabsPopover : public PVPopoverControllerDelegate {
public:
    static std::shared_ptr<LMRevertTabsPopover> sharedInstance();
    // A long press on `button` was recognised (every callback of it comes here).
    void handleLongPressRecover(const platform::View& button);
    static PVPopoverContainerViewProperties popoverProperties();
    const std::shared_ptr<PVPopoverController>& popover() const { return _popover; }

    bool popoverControllerShouldDismissPopover(PVPopoverController&) override { return true; }
    void popoverControllerDidDismissPopover(PVPopoverController& controller) override;

private:
    bool _canPresent = true;
    std::shared_ptr<PVPopoverController> _popover;
};

}  // namespace browser

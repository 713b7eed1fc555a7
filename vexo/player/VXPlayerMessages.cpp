/*
 * Shows a failure text on the shared progress panel from the main run loop, giving way to a
 * message that is still readable there.
 */
#include "vexo/player/VXPlayerMessages.h"

#include "platform/foundation/RunLoop.h"
#include "vexo/uikit/RDProgressHUD.h"

namespace vexo {

bool VXPlayerMessageShowing() {
    auto panel = RDProgressHUD::sharedRDProgressHUD();
    // A hidden panel or one whose fade-out has begun counts as gone.
    return panel->superview() && !panel->isHidden() && panel->alpha() > 0.5 && !panel->text().empty();
}

void VXPostPlayerFailureMessage(const std::string& text, double delay) {
    // The check runs inside the posted block, so it judges the panel after the delay, not at the
    // call.
    auto show = [text] {
        if (VXPlayerMessageShowing()) return;
        auto panel = RDProgressHUD::sharedRDProgressHUD();
        panel->setDoneVisibleDuration(1.0);
        panel->showMsg(text, false);
    };
    if (delay <= 0)
        platform::RunLoop::main().post(show);
    else
        platform::RunLoop::main().postAfter(delay, show);
}

}  // namespace vexo

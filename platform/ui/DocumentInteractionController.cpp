/*
 * Turns the configured application names into an action sheet, and the sheet's result into
 * delegate calls. Presenting closes the earlier menu, stores the names in offered_ and shows them;
 * the dismissal callback then uses the button index as an index into offered_, so the list must
 * match the buttons while the sheet is up.
 */
#include "platform/ui/DocumentInteractionController.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/ui/View.h"

namespace platform {

std::shared_ptr<DocumentInteractionController> DocumentInteractionController::interactionControllerWithURL(
    const URL& url) {
    return std::make_shared<DocumentInteractionController>(url);
}

std::vector<std::string> DocumentInteractionController::applications() {
    std::vector<std::string> names;
    if (auto list = UserDefaults::standardUserDefaults()->arrayForKey(kApplicationsKey)) {
        for (const auto& value : *list) {
            const auto name = value.stringValue();
            if (!name.empty()) names.push_back(name);
        }
    }
    return names;
}

bool DocumentInteractionController::presentOptionsMenuFromRect(const Rect& rect,
                                                               const std::shared_ptr<View>& view,
                                                               bool animated) {
    rect_ = rect;
    view_ = view;
    presentedURL_ = url_;
    // Runs before offered_ is replaced, because the old menu's dismissal index is computed from
    // the old list.
    dismissMenuAnimated(false);
    offered_ = applications();
    if (offered_.empty() || !view) return false;
    // The sheet gets a weak reference, so the controller must be owned by a shared_ptr, as
    // interactionControllerWithURL() arranges.
    menu_ = ActionSheet::create(url_.lastPathComponent(), weak_from_this(), "取消", "", offered_);
    menu_->showFromRect(rect, view, animated);
    return true;
}

void DocumentInteractionController::dismissMenuAnimated(bool animated) {
    // The index is one past the last application (2 when two are offered), so the callback reports
    // a dismissal without a choice.
    if (menu_ && menu_->isVisible())
        menu_->dismissWithClickedButtonIndex(static_cast<long>(offered_.size()), animated);
    menu_.reset();
}

void DocumentInteractionController::actionSheetDidDismissWithButtonIndex(ActionSheet&, long buttonIndex) {
    auto d = delegate.lock();
    if (d && buttonIndex >= 0 && static_cast<std::size_t>(buttonIndex) < offered_.size())
        d->documentInteractionControllerWillBeginSendingToApplication(*this, offered_[buttonIndex]);
    if (d) d->documentInteractionControllerDidDismissOptionsMenu(*this);
}

}  // namespace platform

/*
 * Presents an LMAlertView as the content of a popup and passes its click on. showWithTitle makes
 * the panel before it calls present, because loadView installs that panel as the controller's
 * view. A click goes to the delegate and then dismisses the popup.
 */
#include "browser/uikit/LMAlertViewController.h"

#include "browser/uikit/LMUIKIT.h"

namespace browser {

using namespace platform;

LMAlertViewController::~LMAlertViewController() {
    if (_alertview) _alertview->setDelegate({});
}

void LMAlertViewController::showWithTitle(const std::string& title, TextAlignment titleAlign,
                                          const std::string& message, const std::string& cancelButtonTitle,
                                          const std::string& otherButtonTitle) {
    // Drops the former panel and its view, so the view is loaded again around the new panel.
    cleanUp();
    _alertview = LMAlertView::createWithFixedSizeAt({0, 0}, title, titleAlign, message, cancelButtonTitle,
                                                    otherButtonTitle);
    _alertview->setDelegate(std::static_pointer_cast<LMAlertViewController>(shared_from_this()));
    present();
}

std::string LMAlertViewController::text() const { return _alertview ? _alertview->text() : std::string(); }

void LMAlertViewController::setText(const std::string& text) {
    if (_alertview) _alertview->setText(text);
}

void LMAlertViewController::cleanUp() {
    if (_alertview) _alertview->setDelegate({});
    _alertview.reset();
    // Asked first, so that cleaning up touches the view only if there is one.
    if (isViewLoaded()) setView(nullptr);
}

std::optional<std::string> LMAlertViewController::backgroundImageName() const {
    return LMUIKIT::resourcePathOf("popupview_bg.png", 1);
}

void LMAlertViewController::loadView() {
    LMUIKIT_CHECK(_alertview != nullptr);
    if (_alertview)
        setView(_alertview);
    else
        LMPopupableViewController::loadView();
}

void LMAlertViewController::viewDidUnload() {
    LMPopupableViewController::viewDidUnload();
    cleanUp();
}

void LMAlertViewController::lmAlertViewClickedButtonAtIndex(LMAlertView& alertView, int index) {
    // Ignores a click from a panel that has since been replaced.
    if (&alertView != _alertview.get()) return;
    // Held for the calls: the delegate may drop its reference to this controller.
    auto self = shared_from_this();
    // Called before dismiss, while the panel is still held, so the delegate can read text().
    if (auto d = delegate()) d->lmAlertViewControllerClickedButtonAtIndex(*this, index);
    dismiss();
}

}  // namespace browser

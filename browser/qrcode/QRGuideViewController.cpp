/*
 * Builds a portrait page that stacks the QR code image of a text, an info label and the text
 * itself, and offers a button that saves the image. The text has to be stored before the view
 * loads, because loading builds the views from it once. A tap on the button sends the image to the
 * photo album, and the album's callback ends in a short message laid over the image. The image
 * view is the state shared by layout, saving and message.
 */
#include "browser/qrcode/QRGuideViewController.h"

#include "browser/qrcode/QRCodeLayout.h"
#include "browser/shell/ModuleOperationStatistics.h"
#include "kit/ProgressOverlay.h"
#include "platform/device/PhotoAlbum.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationItem.h"

namespace browser {

using namespace platform;

std::shared_ptr<QRGuideViewController> QRGuideViewController::create(const std::string& qrText) {
    auto controller = ViewController::make<QRGuideViewController>();
    controller->_qrText = qrText;
    return controller;
}

void QRGuideViewController::viewDidLoad() {
    LMZXingBaseViewController::viewDidLoad();
    // A light page under the black and grey texts (the popover's own background is dark).
    view()->setBackgroundColor(Color::whiteColor());
    auto save = buttonWithTitle("保存");
    // The handler sits in a button that the controller's own navigation item holds, so a strong
    // pointer here would form a cycle and keep the controller alive. shared_from_this also
    // requires that a shared_ptr already owns the controller, as after create.
    std::weak_ptr<QRGuideViewController> weak =
        std::static_pointer_cast<QRGuideViewController>(shared_from_this());
    save->addTarget(
        this,
        [weak](Control&, Event*) {
            if (auto self = weak.lock()) self->saveBarCode();
        },
        ControlEventTouchUpInside);
    navigationItem()->setRightBarButtonItem(BarButtonItem::create(save));
    navigationItem()->setLeftBarButtonItem(BarButtonItem::create(backButton()));
    createViews();
}

void QRGuideViewController::viewWillAppear(bool animated) {
    LMZXingBaseViewController::viewWillAppear(animated);
    setTitleViewForTitle(kTitle);
}

bool QRGuideViewController::shouldAutorotateToInterfaceOrientation(InterfaceOrientation orientation) {
    return orientation == InterfaceOrientation::Portrait;
}

unsigned QRGuideViewController::supportedInterfaceOrientations() { return InterfaceOrientationMaskPortrait; }

// Order matters: each item is placed from the bottom edge of the one before it. If the image ended
// at y 205, the label would be asked for at 220.
void QRGuideViewController::createViews() {
    auto& root = *view();
    _qrImageView = QRCodeLayout::addQRImage(root, _qrText, 185, 20);
    auto label = QRCodeLayout::addInfoLabel(root, _qrImageView->frame().maxY() + 15);
    QRCodeLayout::addText(root, _qrText, label->frame().maxY() + 5, 15, 20);
}

void QRGuideViewController::saveBarCode() {
    ModuleOperationStatistics::getInstance()->operationStatistics(52, 3, 0);
    // The save reports back through a callback, so a weak pointer lets the page go away meanwhile;
    // the result is then dropped without a message.
    std::weak_ptr<QRGuideViewController> weak =
        std::static_pointer_cast<QRGuideViewController>(shared_from_this());
    PhotoAlbum::saveImage(_qrImageView->image(), [weak](const std::string&, const std::string& error) {
        if (auto self = weak.lock()) self->imageDidFinishSavingWithError(error);
    });
}

void QRGuideViewController::imageDidFinishSavingWithError(const std::string& error) {
    auto overlay = kit::ProgressOverlay::showHUDAddedTo(_qrImageView, true);
    overlay->setMode(kit::ProgressOverlayMode::Text);
    overlay->setDetailsLabelFont(Font::boldSystemFontOfSize(15));
    overlay->setMargin(5);
    // Each save adds another overlay to the image view, so a hidden one must leave the view or
    // they would pile up.
    overlay->setRemoveFromSuperViewOnHide(true);
    // An empty error string means success; any other content gives the same fixed failure text,
    // and the error itself is not shown.
    overlay->setDetailsLabelText(error.empty() ? kSaved : kSaveFailed);
    overlay->hide(true, kMessageSeconds);
}

}  // namespace browser

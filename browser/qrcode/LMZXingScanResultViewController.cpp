/*
 * Draws a scanned text as a QR code and as readable text, and passes the text on when the search
 * button is tapped. create stores the text and the delegate before the view is loaded, because
 * createViews reads the text once. The search itself is left to the delegate.
 */
#include "browser/qrcode/LMZXingScanResultViewController.h"

#include "browser/qrcode/QRCodeLayout.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationItem.h"

namespace browser {

using namespace platform;

std::shared_ptr<LMZXingScanResultViewController> LMZXingScanResultViewController::create(
    const std::string& qrText, std::weak_ptr<LMZXingScanResultViewControllerDelegate> delegate) {
    auto controller = ViewController::make<LMZXingScanResultViewController>();
    controller->_qrText = qrText;
    controller->_delegate = std::move(delegate);
    return controller;
}

void LMZXingScanResultViewController::viewDidLoad() {
    LMZXingBaseViewController::viewDidLoad();
    // A light page under the black and grey texts (the popover's own background is dark).
    view()->setBackgroundColor(Color::whiteColor());
    createViews();
    navigationItem()->setLeftBarButtonItem(BarButtonItem::create(backButton()));
}

void LMZXingScanResultViewController::viewWillAppear(bool animated) {
    LMZXingBaseViewController::viewWillAppear(animated);
    setTitleViewForTitle(kTitle, 100);
}

void LMZXingScanResultViewController::createViews() {
    auto& root = *view();
    const double W = root.bounds().width(), H = root.bounds().height();
    // The parts are stacked, each placed from the bottom edge of the one before, so this order
    // matters. If the code ends at y 220, the info label starts at 240; if that label ends at 260,
    // the text starts at 270.
    _qrImageView = QRCodeLayout::addQRImage(root, _qrText, 100, 25);
    auto label = QRCodeLayout::addInfoLabel(root, _qrImageView->frame().maxY() + 20);
    QRCodeLayout::addText(root, _qrText, label->frame().maxY() + 10, 16, 0);
    _searchButton = buttonWithTitle(kSearch);
    const double h = _searchButton->frame().height();
    // Centred, 15 points above the bottom: W 320, H 460 and h 37 give x 107.5 and y 408.
    _searchButton->setFrame(Rect((W - 105) / 2, H - h - 15, 105, h));
    _searchButton->setAutoresizingMask(FlexibleLeftMargin | FlexibleRightMargin | FlexibleTopMargin);
    std::weak_ptr<LMZXingScanResultViewController> weak =
        std::static_pointer_cast<LMZXingScanResultViewController>(shared_from_this());
    _searchButton->addTarget(
        this,
        [weak](Control&, Event*) {
            if (auto self = weak.lock()) self->searchQrText();
        },
        ControlEventTouchUpInside);
    root.addSubview(_searchButton);
}

// Sends the current _qrText, and does nothing once the delegate is gone.
void LMZXingScanResultViewController::searchQrText() {
    if (auto delegate = _delegate.lock()) delegate->controllerSearchText(*this, _qrText);
}

}  // namespace browser

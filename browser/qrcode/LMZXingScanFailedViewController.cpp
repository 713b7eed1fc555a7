/*
 * Lays out a centred picture, a message and a retry button, and goes back one screen when the
 * button is tapped. The views are built once in viewDidLoad from the bounds at that time, and the
 * autoresizing masks adapt them to later size changes. The title label is set anew on each
 * appearance. Retry and the back button both end in a pop of the navigation stack.
 */
#include "browser/qrcode/LMZXingScanFailedViewController.h"

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"

namespace browser {

using namespace platform;

std::shared_ptr<LMZXingScanFailedViewController> LMZXingScanFailedViewController::create() {
    return ViewController::make<LMZXingScanFailedViewController>();
}

void LMZXingScanFailedViewController::viewDidLoad() {
    LMZXingBaseViewController::viewDidLoad();
    createViews();
    navigationItem()->setLeftBarButtonItem(BarButtonItem::create(backButton()));
}

void LMZXingScanFailedViewController::viewWillAppear(bool animated) {
    LMZXingBaseViewController::viewWillAppear(animated);
    setTitleViewForTitle(kTitle, 100);
}

void LMZXingScanFailedViewController::createViews() {
    auto& root = *view();
    const double W = root.bounds().width(), H = root.bounds().height();
    auto image = Image::imageNamed(pathForImageName("barcode_scan_failed"));
    // A missing picture leaves an empty size, so the label below still has a frame to measure
    // from.
    const Size size = image ? image->size() : Size();
    // Centred by halving the spare width: W 320 and a picture 120 wide give x = 100.
    auto imageView = ImageView::create(Rect((W - size.width) / 2, 68, size.width, size.height));
    imageView->setImage(image);
    imageView->setAutoresizingMask(FlexibleLeftMargin | FlexibleRightMargin);
    root.addSubview(imageView);

    auto label = Label::create(Rect(10, imageView->frame().maxY() + 10, W, 50));
    label->setBackgroundColor(Color::clearColor());
    label->setFont(Font::boldSystemFontOfSize(16));
    label->setTextColor(colorForHex("#AFAFAF"));
    label->setText(kNoCode);
    label->setTextAlignment(TextAlignment::Center);
    label->setAutoresizingMask(FlexibleLeftMargin | FlexibleWidth | FlexibleRightMargin);
    root.addSubview(label);

    _retryButton = buttonWithTitle(kRetry, "chongshi_n", "chongshi_p");
    const double h = _retryButton->frame().height();
    // Measured up from the bottom edge: with W 320, H 460 and h 40 the button lies at x 107.5, y
    // 400. The flexible top margin keeps the 20 point gap below it when the height changes.
    _retryButton->setFrame(Rect((W - 105) / 2, H - h - 20, 105, h));
    // White replaces the title colour that buttonWithTitle has just set for both states.
    _retryButton->setTitleColor(Color::whiteColor(), ControlStateNormal);
    _retryButton->setTitleColor(Color::whiteColor(), ControlStateHighlighted);
    _retryButton->setAutoresizingMask(FlexibleLeftMargin | FlexibleRightMargin | FlexibleTopMargin);
    // Weak, since this controller owns the button and the button owns the action.
    std::weak_ptr<LMZXingScanFailedViewController> weak =
        std::static_pointer_cast<LMZXingScanFailedViewController>(shared_from_this());
    _retryButton->addTarget(
        this,
        [weak](Control&, Event*) {
            if (auto self = weak.lock()) self->rescan();
        },
        ControlEventTouchUpInside);
    root.addSubview(_retryButton);
}

void LMZXingScanFailedViewController::rescan() {
    if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

}  // namespace browser

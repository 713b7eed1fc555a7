/*
 * Runs the scanner screen with its album and generate buttons and decides where a result goes.
 * create makes the controller its own scan delegate, so camera results arrive in
 * zxingControllerDidScanResult, and texts decoded from an album picture are sent through the same
 * delegate. There the owner, held weakly in _lmZxingDelegate, may accept a text; otherwise a
 * result screen is pushed. The capture is paused while a picture is chosen and restarted when the
 * choice is cancelled or the popover is dismissed.
 */
#include "browser/qrcode/LMZXingViewController.h"

#include "browser/qrcode/LMZXingScanFailedViewController.h"
#include "browser/qrcode/QRGuideViewController.h"
#include "browser/shell/ModuleOperationStatistics.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationController.h"

namespace browser {

using namespace platform;

std::shared_ptr<LMZXingViewController> LMZXingViewController::create(const std::string& guideTips,
                                                                     bool showCancel, bool showTorch,
                                                                     bool showScanAnimation) {
    auto controller = ViewController::make<LMZXingViewController>();
    // The controller is passed as its own delegate, which needs an existing shared_ptr; that is
    // why this is a second step after make and not part of the constructor.
    controller->initWithDelegate(controller, guideTips, showCancel, showTorch, showScanAnimation);
    return controller;
}

void LMZXingViewController::viewDidLoad() {
    QRWidgetViewController::viewDidLoad();
    auto& root = *view();
    root.setBackgroundColor(Color::clearColor());
    const double H = root.bounds().height();
    // Shared by both button actions; a strong pointer would keep the controller alive through its
    // own buttons.
    std::weak_ptr<LMZXingViewController> weak =
        std::static_pointer_cast<LMZXingViewController>(shared_from_this());

    _albumButton = buttonWithTitle(kAlbum);
    double h = _albumButton->frame().height();
    // Placed from the bottom edge: H 460 and h 37 give y 413. The flexible top margin holds the 10
    // point gap when the height changes.
    _albumButton->setFrame(Rect(5, H - h - 10, 50, h));
    _albumButton->setAutoresizingMask(FlexibleTopMargin);
    _albumButton->addTarget(
        this,
        [weak](Control&, Event*) {
            if (auto self = weak.lock()) self->selectImage();
        },
        ControlEventTouchUpInside);
    root.addSubview(_albumButton);

    _generateButton = buttonWithTitle(kGenerate);
    _generateButton->setTitleColor(colorForHex("#E2E5E8"), ControlStateDisabled);
    if (auto disabled = Image::imageNamed(pathForImageName("button_disabled"))) {
        _generateButton->setBackgroundImage(disabled->stretchableImage(9, 0), ControlStateDisabled);
    }
    h = _generateButton->frame().height();
    _generateButton->setFrame(Rect(110, H - h - 10, 180, h));
    _generateButton->setAutoresizingMask(FlexibleTopMargin);
    _generateButton->addTarget(
        this,
        [weak](Control&, Event*) {
            if (auto self = weak.lock()) self->generateTwoDCode();
        },
        ControlEventTouchUpInside);
    root.addSubview(_generateButton);
}

void LMZXingViewController::viewWillAppear(bool animated) {
    QRWidgetViewController::viewWillAppear(animated);
    customizeNavigationBar();
    setTitleViewForTitle(kTitle);
    // Checked on each appearance, so an address set while the screen was hidden counts the next
    // time it shows. The button exists only after viewDidLoad.
    _generateButton->setEnabled(!_webAddress.empty());
}

void LMZXingViewController::viewWillDisappear(bool animated) {
    QRWidgetViewController::viewWillDisappear(animated);
    if (_popover) {
        // The delegate is cleared first so that this dismissal cannot reach
        // popoverControllerDidDismissPopover, which would restart the capture on a screen that is
        // going away.
        _popover->setDelegate({});
        _popover->dismissPopoverAnimated(false);
        _popover.reset();
    }
}

void LMZXingViewController::selectImage() {
    ModuleOperationStatistics::getInstance()->operationStatistics(kStatisticsModule, 1, 0);
    auto picker = ImagePickerController::create();
    picker->setSourceType(ImagePickerControllerSourceType::PhotoLibrary);
    auto self = std::static_pointer_cast<LMZXingViewController>(shared_from_this());
    picker->setDelegate(self);
    // An older popover is silenced before it is replaced; a late dismissal from it would otherwise
    // restart the capture and reset the new _popover.
    if (_popover) _popover->setDelegate({});
    _popover = PopoverController::create(picker);
    _popover->setDelegate(self);
    _popover->presentPopoverFromRect(Rect(0, 0, 300, 300), view(), PopoverArrowDirectionAny, true);
    pauseCapture();
}

void LMZXingViewController::imagePickerControllerDidFinishPickingMediaWithInfo(
    ImagePickerController&, const ImagePickerMediaInfo& info) {
    // The decoder is made for the first chosen picture and reused for later ones, so its delegate
    // is set just once.
    if (!_imageDecoder) {
        _imageDecoder = QRImageDecoder::create();
        _imageDecoder->setNotifyDelegate(std::static_pointer_cast<LMZXingViewController>(shared_from_this()));
    }
    // The outcome comes back through successDecodeImage or failDecodeImage.
    _imageDecoder->asyncDecode(info.originalImage);
    if (_popover) _popover->dismissPopoverAnimated(true);
}

void LMZXingViewController::imagePickerControllerDidCancel(ImagePickerController&) {
    if (_popover) _popover->dismissPopoverAnimated(true);
    // A dismissal from code tells the popover's delegate nothing: the camera, paused for the picker,
    // starts again here, or the viewfinder would stay dark until the scanner is opened anew.
    restartCapture();
}

void LMZXingViewController::popoverControllerDidDismissPopover(PopoverController&) {
    restartCapture();
    // Released last, since this may destroy the popover that is making the call.
    _popover.reset();
}

// Goes through the scan delegate rather than calling the handler directly, so a picture's text
// gets the same acceptance check as one from the camera.
void LMZXingViewController::successDecodeImage(const std::string& text) {
    if (auto scanner = delegate()) scanner->zxingControllerDidScanResult(*this, text);
}

void LMZXingViewController::failDecodeImage(const std::string&) {
    if (auto scanner = delegate()) scanner->zxingControllerDidFail(*this);
}

// The owner is asked first and told only of a text it accepts. With no owner, or one that
// declines, the text is shown on a result screen whose searches come back to controllerSearchText.
void LMZXingViewController::zxingControllerDidScanResult(ScanletController& controller,
                                                         const std::string& text) {
    // The locked pointer keeps the owner alive across both calls.
    auto owner = _lmZxingDelegate.lock();
    if (owner && owner->validCapturedResult(*this, text)) {
        owner->zxingControllerDidScanValidResult(*this, text);
        return;
    }
    auto result = LMZXingScanResultViewController::create(
        text, std::static_pointer_cast<LMZXingViewController>(shared_from_this()));
    if (auto nav = controller.navigationController()) nav->pushViewController(result, true);
    // Fits the result view to the scanner's area; its masks then move the search button along with
    // the new bottom edge.
    result->view()->setFrame(controller.view()->bounds());
}

void LMZXingViewController::zxingControllerDidCancel(ScanletController&) {
    if (auto owner = _lmZxingDelegate.lock()) owner->zxingControllerDidCancel(*this);
}

// A failure is shown on its own screen and is not passed to the owner.
void LMZXingViewController::zxingControllerDidFail(ScanletController& controller) {
    if (auto nav = controller.navigationController())
        nav->pushViewController(LMZXingScanFailedViewController::create(), true);
}

// Passes the text on with the scanner as the sender, so the owner deals with one controller and
// need not know the result screen.
void LMZXingViewController::controllerSearchText(LMZXingScanResultViewController&, const std::string& text) {
    if (auto owner = _lmZxingDelegate.lock()) owner->zxingControllerSearchText(*this, text);
}

// The address is not checked here: viewWillAppear disables the button while _webAddress is empty.
void LMZXingViewController::generateTwoDCode() {
    ModuleOperationStatistics::getInstance()->operationStatistics(kStatisticsModule, 2, 0);
    auto guide = QRGuideViewController::create(_webAddress);
    if (auto nav = navigationController()) nav->pushViewController(guide, true);
    guide->view()->setFrame(view()->frame());
}

}  // namespace browser

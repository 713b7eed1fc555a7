/*
 * Narrows the general scanner to one reader and one orientation, leaving the rest of the scanning
 * to the base class.
 */
#include "browser/qrcode/QRWidgetViewController.h"

#include "platform/ui/Application.h"

namespace browser {

void QRWidgetViewController::initWithDelegate(std::weak_ptr<ZXingDelegate> delegate,
                                              const std::string& guideTips, bool showCancel, bool showTorch,
                                              bool showScanAnimation) {
    ScanletController::initWithDelegate(std::move(delegate), guideTips, showCancel, showTorch,
                                        showScanAnimation);
    // Set after the base initialisation, so that this list is the last one applied during setup.
    setReaders({FormatReader::QRCode});
}

bool QRWidgetViewController::shouldAutorotateToInterfaceOrientation(
    platform::InterfaceOrientation orientation) {
    return orientation == platform::InterfaceOrientation::Portrait;
}

// Must agree with shouldAutorotateToInterfaceOrientation: both allow upright portrait and nothing
// else.
unsigned QRWidgetViewController::supportedInterfaceOrientations() {
    return platform::InterfaceOrientationMaskPortrait;
}

}  // namespace browser

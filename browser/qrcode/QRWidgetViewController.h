#pragma once
// The camera scanner with the QR Code reader alone, upright portrait only.
#include "browser/qrcode/ScanletController.h"

namespace browser {

class QRWidgetViewController : public ScanletController {
public:
    bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation orientation) override;
    unsigned supportedInterfaceOrientations() override;

protected:
    void initWithDelegate(std::weak_ptr<ZXingDelegate> delegate, const std::string& guideTips,
                          bool showCancel, bool showTorch, bool showScanAnimation);
};

}  // namespace browser

#pragma once
// The scanner screen: the live camera viewfinder, an album button that decodes a chosen picture and a
// button that shows the QR code of the current address. Every decoded text goes to the owner, which
// says whether it takes it; a text it refuses goes to the result screen, a picture without a code to the
// failure screen.
#include <memory>
#include <string>

#include "browser/qrcode/LMZXingScanResultViewController.h"
#include "browser/qrcode/QRImageDecoder.h"
#include "browser/qrcode/QRWidgetViewController.h"
#include "platform/ui/ImagePickerController.h"
#include "platform/ui/PopoverController.h"

namespace platform {
class Button;
}

namespace browser {

class LMZXingViewController;

class LMZXingViewControllerDelegate {
public:
    virtual ~LMZXingViewControllerDelegate() = default;
    virtual void zxingControllerDidScanValidResult(LMZXingViewController& controller,
                                                   const std::string& text) = 0;
    virtual void zxingControllerDidCancel(LMZXingViewController& controller) = 0;
    virtual bool validCapturedResult(LMZXingViewController& controller, const std::string& text) = 0;
    virtual void zxingControllerSearchText(LMZXingViewController& controller, const std::string& text) = 0;
};

class LMZXingViewController : public QRWidgetViewController,
                              public ZXingDelegate,
                              public QRDecodeDelegate,
                              public LMZXingScanResultViewControllerDelegate,
                              public platform::ImagePickerControllerDelegate,
                              public platform::PopoverControllerDelegate {
public:
    static constexpr const char* kTitle = "将二维码置于取景框内，将自动为你扫描";
    static constexpr const char* kAlbum = "相册";
    static constexpr const char* kGenerate = "生成当前网址的二维码";
    static constexpr int kStatisticsModule = 52;

    // The screen is its own scanner delegate; the owner is set with setLmZxingDelegate.
    static std::shared_ptr<LMZXingViewController> create(const std::string& guideTips, bool showCancel,
                                                         bool showTorch, bool showScanAnimation);

    const std::string& webAddress() const { return _webAddress; }
    void setWebAddress(const std::string& address) { _webAddress = address; }
    std::shared_ptr<LMZXingViewControllerDelegate> lmZxingDelegate() const { return _lmZxingDelegate.lock(); }
    void setLmZxingDelegate(std::weak_ptr<LMZXingViewControllerDelegate> d) {
        _lmZxingDelegate = std::move(d);
    }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    void selectImage();
    void generateTwoDCode();

    // ZXingDelegate.
    void zxingControllerDidScanResult(ScanletController& controller, const std::string& text) override;
    void zxingControllerDidCancel(ScanletController& controller) override;
    void zxingControllerDidFail(ScanletController& controller) override;
    std::optional<bool> previewCapturedResult(ScanletController&, const std::string&) override {
        return true;
    }
    // QRDecodeDelegate.
    void successDecodeImage(const std::string& text) override;
    void failDecodeImage(const std::string& reason) override;
    // The result screen's search.
    void controllerSearchText(LMZXingScanResultViewController& controller, const std::string& text) override;
    // Album picker and its popover.
    void imagePickerControllerDidFinishPickingMediaWithInfo(
        platform::ImagePickerController& picker, const platform::ImagePickerMediaInfo& info) override;
    void imagePickerControllerDidCancel(platform::ImagePickerController& picker) override;
    void popoverControllerDidDismissPopover(platform::PopoverController& popover) override;

    const std::shared_ptr<platform::Button>& albumButton() const { return _albumButton; }
    const std::shared_ptr<platform::Button>& generateButton() const { return _generateButton; }
    const std::shared_ptr<platform::PopoverController>& popover() const { return _popover; }
    const std::shared_ptr<QRImageDecoder>& imageDecoder() const { return _imageDecoder; }

private:
    std::shared_ptr<platform::PopoverController> _popover;
    std::shared_ptr<QRImageDecoder> _imageDecoder;
    std::shared_ptr<platform::Button> _albumButton;
    std::shared_ptr<platform::Button> _generateButton;
    std::string _webAddress;
    std::weak_ptr<LMZXingViewControllerDelegate> _lmZxingDelegate;
};

}  // namespace browser

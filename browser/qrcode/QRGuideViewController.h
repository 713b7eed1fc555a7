/*
 * Declares the page and the texts it displays. Its QR text is a plain stored string that the views
 * read while they are being built, so it belongs in place before the view loads.
 */
#pragma once
// Shows the QR code of a text (the current page's address) and saves it to the photo album.
#include <memory>
#include <string>

#include "browser/qrcode/LMZXingBaseViewController.h"

namespace platform {
class ImageView;
}

namespace browser {

class QRGuideViewController : public LMZXingBaseViewController {
public:
    static constexpr const char* kTitle = "生成当前网址的二维码";
    static constexpr const char* kSaved = "成功保存到相册！";
    static constexpr const char* kSaveFailed = "请在系统设置中开启“隐私->照片”后，再点击“保存”。";
    static constexpr double kMessageSeconds = 2.0;

    static std::shared_ptr<QRGuideViewController> create(const std::string& qrText);

    const std::string& qrText() const { return _qrText; }
    // Replaces only the stored string; an image or text already on screen does not change.
    void setQrText(const std::string& text) { _qrText = text; }
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation orientation) override;
    unsigned supportedInterfaceOrientations() override;
    void createViews();
    void saveBarCode();
    void imageDidFinishSavingWithError(const std::string& error);
    const std::shared_ptr<platform::ImageView>& qrImageView() const { return _qrImageView; }

private:
    std::string _qrText;
    // Null until createViews has run; saveBarCode and the result message both dereference or use
    // it, so they need a loaded view.
    std::shared_ptr<platform::ImageView> _qrImageView;
};

}  // namespace browser

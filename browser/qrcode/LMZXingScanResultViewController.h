/*
 * Declares the result screen and the delegate that carries out its search. The text and the
 * delegate are handed over in create, drawing happens when the view loads, and a tap leads through
 * searchQrText to controllerSearchText.
 */
#pragma once
// Shows a scanned text that the owner did not take, with its own QR code and a search button.
#include <memory>
#include <string>

#include "browser/qrcode/LMZXingBaseViewController.h"

namespace platform {
class ImageView;
class Button;
}  // namespace platform

namespace browser {

class LMZXingScanResultViewController;

class LMZXingScanResultViewControllerDelegate {
public:
    virtual ~LMZXingScanResultViewControllerDelegate() = default;
    // Called synchronously from searchQrText; the text refers to the controller's own string, so
    // copy it if it is needed later.
    virtual void controllerSearchText(LMZXingScanResultViewController& controller,
                                      const std::string& text) = 0;
};

class LMZXingScanResultViewController : public LMZXingBaseViewController {
public:
    static constexpr const char* kTitle = "扫描结果";
    static constexpr const char* kSearch = "搜索";

    static std::shared_ptr<LMZXingScanResultViewController> create(
        const std::string& qrText, std::weak_ptr<LMZXingScanResultViewControllerDelegate> delegate);

    const std::string& qrText() const { return _qrText; }
    // Changes what a later search sends, but does not redraw a code and text already on the
    // screen.
    void setQrText(const std::string& text) { _qrText = text; }
    // Null when no delegate was set or it has been destroyed.
    std::shared_ptr<LMZXingScanResultViewControllerDelegate> delegate() const { return _delegate.lock(); }
    void setDelegate(std::weak_ptr<LMZXingScanResultViewControllerDelegate> d) { _delegate = std::move(d); }
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void createViews();
    void searchQrText();
    const std::shared_ptr<platform::ImageView>& qrImageView() const { return _qrImageView; }
    const std::shared_ptr<platform::Button>& searchButton() const { return _searchButton; }

private:
    std::string _qrText;
    // Weak, so this screen does not keep its delegate alive.
    std::weak_ptr<LMZXingScanResultViewControllerDelegate> _delegate;
    // Null until createViews has run, as is the search button.
    std::shared_ptr<platform::ImageView> _qrImageView;
    std::shared_ptr<platform::Button> _searchButton;
};

}  // namespace browser

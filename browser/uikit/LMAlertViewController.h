#pragma once
// The input alert as a popup: it shows an LMAlertView as its 460 × 214 view in the kit's panel frame,
// reports the clicked button to its delegate and then dismisses itself.
#include "browser/uikit/LMAlertView.h"
#include "browser/uikit/LMPopupableViewController.h"

namespace browser {

class LMAlertViewController;

class LMAlertViewControllerDelegate {
public:
    virtual ~LMAlertViewControllerDelegate() = default;
    virtual void lmAlertViewControllerClickedButtonAtIndex(LMAlertViewController& controller, int index) = 0;
};

class LMAlertViewController : public LMPopupableViewController, public LMAlertViewDelegate {
public:
    static std::shared_ptr<LMAlertViewController> create() { return make<LMAlertViewController>(); }
    ~LMAlertViewController() override;

    void showWithTitle(const std::string& title, platform::TextAlignment titleAlign,
                       const std::string& message, const std::string& cancelButtonTitle,
                       const std::string& otherButtonTitle);

    unsigned maxInputChar() const { return maxInputChar_; }
    void setMaxInputChar(unsigned maximum) { maxInputChar_ = maximum; }
    std::string text() const;
    void setText(const std::string& text);
    int firstOtherButtonIndex() const { return LMAlertView::firstOtherButtonIndex(); }
    std::shared_ptr<LMAlertViewControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<LMAlertViewControllerDelegate> d) { delegate_ = std::move(d); }
    // Lets go of the alert view (and the view).
    void cleanUp();
    const std::shared_ptr<LMAlertView>& alertView() const { return _alertview; }

    std::optional<std::string> backgroundImageName() const override;
    void loadView() override;
    void viewDidUnload() override;
    void lmAlertViewClickedButtonAtIndex(LMAlertView& alertView, int index) override;
    unsigned lmAlertViewMaxInputChar() override { return maxInputChar_; }

private:
    std::shared_ptr<LMAlertView> _alertview;
    std::weak_ptr<LMAlertViewControllerDelegate> delegate_;
    unsigned maxInputChar_ = 0;
};

}  // namespace browser

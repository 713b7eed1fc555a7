#pragma once
// The certificate alert laid over a page whose server certificate is not trusted: icon, title, message,
// a separator and two buttons (continue to the site, go back), on a dimming mask, at the top of the page.
#include <memory>
#include <optional>
#include <string>

#include "platform/base/URL.h"
#include "platform/ui/Font.h"
#include "platform/ui/View.h"

namespace platform {
class Button;
class ImageView;
class Label;
}  // namespace platform

namespace browser {

class LMAttributedStringLabel;
class LMSecTrustAlert;

class LMSecTrustAlertDelegate {
public:
    virtual ~LMSecTrustAlertDelegate() = default;
    virtual void lmSecTrustAlertDidClickOK(LMSecTrustAlert& alert) = 0;
    virtual void lmSecTrustAlertDidCancel(LMSecTrustAlert& alert) = 0;
};

class LMSecTrustAlert : public platform::View {
public:
    static constexpr double kWidth = 656;
    static constexpr double kHeight = 198;
    static constexpr double kTextWidth = 480;

    static std::shared_ptr<LMSecTrustAlert> create(const platform::Rect& frame = {}) {
        return make<LMSecTrustAlert>(frame);
    }
    void initWithFrame(const platform::Rect& frame) override;
    void layoutSubviews() override;

    std::string title() const;
    void setTitle(const std::string& title);
    std::string content() const;
    void setContent(const std::string& content);
    const std::optional<platform::URL>& url() const { return _url; }
    void setUrl(std::optional<platform::URL> url) { _url = std::move(url); }
    std::shared_ptr<LMSecTrustAlertDelegate> delegate() const { return _delegate.lock(); }
    void setDelegate(std::weak_ptr<LMSecTrustAlertDelegate> delegate) { _delegate = std::move(delegate); }

    // Puts a mask over `view` and the alert in it, centred across at y 0.
    void showInView(platform::View& view);
    // Removes mask and alert; animated, the alert first moves up out of sight in 0.3 s.
    void dismiss(bool animated);
    void ok();
    void cancel();

    const std::shared_ptr<platform::ImageView>& imageView() const { return _imageView; }
    const std::shared_ptr<platform::Label>& titleLabel() const { return _titleLabel; }
    const std::shared_ptr<LMAttributedStringLabel>& contentLabel() const { return _contentLabel; }
    const std::shared_ptr<platform::ImageView>& lineView() const { return _lineView; }
    const std::shared_ptr<platform::Button>& okButton() const { return _okButton; }
    const std::shared_ptr<platform::Button>& cancelButton() const { return _cancelButton; }

private:
    void removeWithMask();

    std::weak_ptr<LMSecTrustAlertDelegate> _delegate;
    std::optional<platform::URL> _url;
    std::shared_ptr<platform::ImageView> _imageView;
    std::shared_ptr<platform::ImageView> _lineView;
    std::shared_ptr<platform::Label> _titleLabel;
    std::shared_ptr<LMAttributedStringLabel> _contentLabel;
    std::shared_ptr<platform::Button> _okButton;
    std::shared_ptr<platform::Button> _cancelButton;
    platform::Font _titleFont = platform::Font::systemFontOfSize(21);
    platform::Font _contentFont = platform::Font::systemFontOfSize(18);
};

}  // namespace browser

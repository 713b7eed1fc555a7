#pragma once
// The risk page laid over a dangerous site: a box centred at y 100 with the message, the address, a close
// button (closes the page's tab) and a continue button (visits the site all the same). Built in code.
#include <memory>
#include <optional>
#include <string>

#include "platform/base/URL.h"
#include "platform/ui/View.h"

namespace platform {
class Button;
class Label;
class TapGestureRecognizer;
}  // namespace platform

namespace browser {

class WarningViewDelegate {
public:
    virtual ~WarningViewDelegate() = default;
    virtual void closeCurrentWebView() = 0;
    virtual void continueToLoadWebView() = 0;
};

class WarningView : public platform::View {
public:
    static constexpr double kBoxWidth = 520;
    static constexpr double kBoxHeight = 260;
    static constexpr double kBoxTop = 100;

    static std::shared_ptr<WarningView> create(const platform::Rect& frame = {}) { return make<WarningView>(frame); }
    void initWithFrame(const platform::Rect& frame) override;
    void layoutSubviews() override;

    void setUrl(const std::optional<platform::URL>& url);
    void closeCurrentTab();
    void continueVisitWebView();

    std::shared_ptr<WarningViewDelegate> delegate() const { return _delegate.lock(); }
    void setDelegate(std::weak_ptr<WarningViewDelegate> delegate) { _delegate = std::move(delegate); }
    const std::shared_ptr<platform::View>& rootView() const { return _rootView; }
    const std::shared_ptr<platform::View>& warningContentView() const { return _warningContentView; }
    const std::shared_ptr<platform::Label>& labellink() const { return _labellink; }
    const std::shared_ptr<platform::Button>& buttonClose() const { return _buttonClose; }
    const std::shared_ptr<platform::Button>& continueButton() const { return _continueButton; }

private:
    std::weak_ptr<WarningViewDelegate> _delegate;
    std::shared_ptr<platform::View> _rootView;
    std::shared_ptr<platform::View> _warningContentView;
    std::shared_ptr<platform::Label> _labellink;
    std::shared_ptr<platform::Button> _buttonClose;
    std::shared_ptr<platform::Button> _continueButton;
};

}  // namespace browser

#pragma once
// The native error page laid over a page whose load failed: a broken-page picture with a refresh and a
// back button under it. One exists for the whole application; the page that shows it is its delegate.
#include <memory>
#include <optional>

#include "platform/base/URL.h"
#include "platform/ui/View.h"

namespace platform {
class Button;
class ImageView;
}  // namespace platform

namespace browser {

class WebErrorPageView;

class WebErrorPageViewDelegate {
public:
    virtual ~WebErrorPageViewDelegate() = default;
    virtual void webErrorPageRefresh(WebErrorPageView& view) = 0;
    virtual void webErrorPageBackward(WebErrorPageView& view) = 0;
};

class WebErrorPageView : public platform::View {
public:
    static std::shared_ptr<WebErrorPageView> create(const platform::Rect& frame) { return make<WebErrorPageView>(frame); }
    void initWithFrame(const platform::Rect& frame) override;
    void layoutSubviews() override;

    std::shared_ptr<WebErrorPageViewDelegate> delegate() const { return _delegate.lock(); }
    void setDelegate(std::weak_ptr<WebErrorPageViewDelegate> delegate) { _delegate = std::move(delegate); }
    const std::optional<platform::URL>& url() const { return _url; }
    void setUrl(std::optional<platform::URL> url) { _url = std::move(url); }
    const std::shared_ptr<platform::ImageView>& imageView() const { return _imageView; }
    const std::shared_ptr<platform::Button>& btnRefresh() const { return _btnRefresh; }
    const std::shared_ptr<platform::Button>& btnBackward() const { return _btnBackward; }

    // The same as a tap on the button.
    void refresh();
    void back();

    static constexpr double kButtonWidth = 84, kButtonHeight = 42;

private:
    void placeButtons();

    std::weak_ptr<WebErrorPageViewDelegate> _delegate;
    std::optional<platform::URL> _url;
    std::shared_ptr<platform::ImageView> _imageView;
    std::shared_ptr<platform::Button> _btnRefresh;
    std::shared_ptr<platform::Button> _btnBackward;
};

}  // namespace browser

#pragma once
// The view of one page: its web view (made on the first load, from the pool when one is ready) and at
// most one accessory view laid over it (starter view, plug-in view, risk or error page).
#include <memory>

#include "browser/tabs/LMViewPluginProtocol.h"
#include "platform/ui/View.h"

namespace platform {
class WebView;
}

namespace browser {

class LMWeb;
class LMUIWebView;

class LMWebView : public platform::View, public LMScrollableViewProtocol {
public:
    static std::shared_ptr<LMWebView> create(const platform::Rect& frame) { return make<LMWebView>(frame); }
    void initWithFrame(const platform::Rect& frame) override;

    // Makes the web view when there is none: fresh, or taken from the pool of the kind.
    void usedForWebpage(LMWeb& web);
    void usedForWebpage(LMWeb& web, bool incognito);

    const std::shared_ptr<LMUIWebView>& uiWebView() const { return _uiWebView; }
    const std::shared_ptr<platform::View>& touchRecognizerView() const { return _touchRecognizerView; }
    const std::shared_ptr<platform::View>& accessoryView() const { return _accessoryView; }
    void setAccessoryView(std::shared_ptr<platform::View> view);

    void willShow();
    void onShow();
    void onHide();
    // Lets the web view go (safely); the page makes a new one on its next load.
    void onMemoryWarning();
    bool isVisible() const;
    // Loads the package's starter local page into `webView`.
    static void loadBlankPage(platform::WebView& webView);

    void layoutSubviews() override;

    void scrollToTop() override;
    void scrollToBottom() override;
    void scrollTo(double offset) override;
    platform::Size scrollViewContentSize() const override;
    platform::Point scrollViewContentOffset() const override;
    platform::Rect scrollViewFrame() const override;

private:
    void adoptWebView(std::shared_ptr<LMUIWebView> webView, LMWeb& web);

    std::shared_ptr<LMUIWebView> _uiWebView;
    std::shared_ptr<platform::View> _touchRecognizerView;
    std::shared_ptr<platform::View> _accessoryView;
};

}  // namespace browser

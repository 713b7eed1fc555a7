#pragma once
// The site directory page: the quick-link grid at the top, a dashed line, and the directory of sites below,
// in a vertical scroll view laid out for the full screen in either orientation. Taps open sites in the
// visible tab, the grid's add cell opens the quick-link picker as a form sheet, and the grid's edit mode
// ends when the application goes to the background or the page is hidden.
#include <memory>
#include <string>

#include "browser/startpage/ShortcutView.h"
#include "browser/startpage/WebsiteContentView.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ScrollView.h"

namespace platform {
class ImageView;
class NavigationController;
}  // namespace platform

namespace browser {

class WebsiteScrollView : public platform::ScrollView,
                          public platform::ScrollViewDelegate,
                          public ShortcutViewDelegate,
                          public WebsiteContentViewDelegate,
                          public platform::GestureRecognizerDelegate {
public:
    static constexpr double kMoveDuration = 0.5;

    ~WebsiteScrollView() override;
    void initWithFrame(const platform::Rect& frame) override;
    void layoutSubviews() override;
    void setHidden(bool hidden) override;

    void openShortcutURL(const std::string& url) override;
    void beginMonitorForCancelEdit() override;
    void endMonitorForCancelEdit() override;
    void showQuickLinkAddViewWithEditState(bool editing) override;
    void gotoWebsiteURL(const std::string& url) override;

    // Presents the quick-link picker as a form sheet from the window's root view controller.
    void showNavListView();
    void enterBackground();
    void handleTapGestureForEditMode();
    bool gestureRecognizerShouldReceiveTouch(platform::GestureRecognizer&, platform::Touch& touch) override;
    void scrollViewDidScroll(platform::ScrollView&) override {}

    const std::shared_ptr<ShortcutView>& shortcutView() const { return _shortcutView; }
    const std::shared_ptr<WebsiteContentView>& websiteContentView() const { return _websiteContentView; }
    const std::shared_ptr<platform::ImageView>& seperatorLine() const { return _seperatorLine; }
    // The picker's navigation controller while it is presented (for inspection).
    std::shared_ptr<platform::NavigationController> presentedPicker() const { return _picker.lock(); }

private:
    void openInCurrentTab(const std::string& url);

    std::shared_ptr<ShortcutView> _shortcutView;
    std::shared_ptr<WebsiteContentView> _websiteContentView;
    std::shared_ptr<platform::ImageView> _seperatorLine;
    std::shared_ptr<platform::GestureRecognizer> _tapGesture;  // a slot for a tap that ends editing; empty
    std::weak_ptr<platform::NavigationController> _picker;
};

}  // namespace browser

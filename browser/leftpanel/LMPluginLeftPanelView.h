#pragma once
// The panel's content: a title bar, the account area and an accordion of four sections (history, local
// bookmarks, cloud bookmarks, read later), each a navigation stack; at most one section is open.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "browser/leftpanel/LMPluginLeftPanelCell.h"
#include "browser/popover/PVPopoverController.h"
#include "browser/tabs/LMViewPluginProtocol.h"
#include "platform/base/Date.h"
#include "platform/ui/View.h"

namespace platform {
class Button;
class Label;
class NavigationController;
class TableView;
class ViewController;
}  // namespace platform

namespace browser {

class LMButton;

class LMPluginLeftPanelView : public platform::View,
                              public LMViewPluginProtocol,
                              public LMPluginLeftPanelCellDelegate,
                              public PVPopoverControllerDelegate {
public:
    enum Section {
        kHistory = 0,
        kLocalBookmarks = 1,
        kCloudBookmarks = 2,
        kReadLater = 3,
        kSectionCount = 4
    };
    static constexpr double kRowHeight = 44;
    static constexpr double kPanelWidth = 300;
    static constexpr double kAnimationDuration = 0.3;

    static std::shared_ptr<LMPluginLeftPanelView> create(const platform::Rect& frame = {});
    void initWithFrame(const platform::Rect& frame) override;
    ~LMPluginLeftPanelView() override;

    void onShow() override;
    void onHide() override {}
    // The account popover: signed in the account screen, else the sign-in screen.
    void handleUserPortraitClick();
    void cellDidSelected(LMPluginLeftPanelCell& cell) override;
    void triggerAnimationForCell(LMPluginLeftPanelCell& cell);
    // Signing out closes the cloud-bookmark or read-later section when it is open.
    void bookmarkLoginState(bool signedIn);

    void popoverControllerDidDismissPopover(PVPopoverController&) override {}
    // An account screen that is busy or asks a question keeps its popover open.
    bool popoverControllerShouldDismissPopover(PVPopoverController& controller) override;

    // The panel's navigation-bar look and list background, applied by the list screens.
    static void customNavigationBarForViewController(platform::ViewController& controller);
    static void setBgView(platform::TableView& table);

    const std::vector<std::shared_ptr<platform::View>>& containers() const { return _containers; }
    const std::vector<std::shared_ptr<platform::NavigationController>>& viewControllers() const {
        return _viewControllers;
    }
    const std::vector<std::shared_ptr<LMPluginLeftPanelCell>>& cells() const { return _cells; }
    const std::shared_ptr<platform::Label>& userAccountLabel() const { return _userAccountLabel; }
    const std::shared_ptr<platform::Label>& refreshTimeLabel() const { return _refreshTimeLabel; }
    const std::shared_ptr<LMButton>& loginButton() const { return _loginButton; }
    const std::shared_ptr<platform::Button>& userPortrait() const { return _userPortrait; }
    const std::shared_ptr<PVPopoverController>& signInPopoverController() const {
        return _signInPopoverController;
    }
    const std::shared_ptr<platform::View>& listView() const { return _listView; }
    // The open section, or -1.
    long openSection() const;

    void layoutSubviews() override;

    // The account notifications: sign-in state, a new avatar, a new sync time.
    void loginStateChanged(bool signedIn);
    void userPhotoChanged();
    void syncTimeChanged();

private:
    void placeSections(long open);
    void fillAccountArea();
    void observeAccount();
    // The prefix and the formatted time, or "" without a time.
    static std::string syncTimeText(const std::optional<platform::Date>& date);
    // The account's avatar for both states; without one the default images, or none.
    void showAvatar(bool defaultsWhenMissing);
    // The two log-in images of the avatar button.
    void showDefaultAvatar();

    std::vector<std::shared_ptr<platform::View>> _containers;
    std::vector<std::shared_ptr<platform::NavigationController>> _viewControllers;
    std::vector<std::shared_ptr<LMPluginLeftPanelCell>> _cells;
    std::shared_ptr<platform::View> _titleView, _profileView;
    std::shared_ptr<platform::Label> _userAccountLabel, _refreshTimeLabel;
    std::shared_ptr<LMButton> _loginButton;
    std::shared_ptr<platform::Button> _userPortrait;
    std::shared_ptr<PVPopoverController> _signInPopoverController;
    std::shared_ptr<platform::View> _listView;
};

}  // namespace browser

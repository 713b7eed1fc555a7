#pragma once
// The left-panel plug-in: it puts the add-to entries, the tool-bar bookmark button and the account cell into
// the browser, signs in with the stored credentials, adds the visible page to the bookmarks, imports the
// previous version's bookmarks and slides the panel of history, bookmarks and read-later lists in and out.
#include <memory>
#include <string>
#include <vector>

#include "browser/account/KestoServicesManager.h"
#include "browser/leftpanel/LMPluginLefPanelHistory.h"
#include "browser/popover/PVPopoverController.h"
#include "browser/tabs/LMPluginProtocol.h"
#include "platform/base/URL.h"

namespace platform {
struct Notification;
class Button;
class ImageView;
class View;
}  // namespace platform

namespace browser {

class LMPluginLeftPanelViewController;
struct PVPopoverContainerViewProperties;

// Posted (no object) when the panel starts closing, so that open editing screens end their editing.
inline constexpr const char* LeftPanelWillCloseNotification = "LeftPanelWillCloseNotification";
// Results of AddBookmarkTitle.
inline constexpr const char* ResultOK = "ResultOK";
inline constexpr const char* ResultErr_Bookmark_Existed = "ResultErr_Bookmark_Existed";
inline constexpr const char* ResultErr_Bookmark_Invalid = "ResultErr_Bookmark_Invalid";
// Stored credentials of the automatic log-in: the user name and the password's MD5 digest.
inline constexpr const char* kAutoLoginUserNameKey = "përdorues";
inline constexpr const char* kAutoLoginPasswordKey = "fjalëkalim";

class LMPluginLeftPanel : public LMPluginProtocol,
                          public KestoServicesManagerDelegate,
                          public PVPopoverControllerDelegate,
                          public std::enable_shared_from_this<LMPluginLeftPanel> {
public:
    static constexpr long kAddToLocalBookmarkTag = 100;
    static constexpr long kAddToCloudBookmarkTag = 101;
    static constexpr long kAddToReadLaterTag = 102;
    static constexpr long kToolbarBookmarkTag = 150;
    static constexpr long kAccountGridCellTag = 102;
    static constexpr double kSlideDuration = 0.3;
    static constexpr double kPanelWidth = 300;

    static std::shared_ptr<LMPluginLeftPanel> sharedInstance();
    static std::string name() { return "LMPluginLeftPanel"; }
    // Kept, and handed to the bookmarks, whose database lives there.
    static void setCachePath(const std::string& path);
    // Installs the entries, observes the application and signs in with stored credentials.
    static void onLoad();
    // Stops observing.
    static void onUnload();
    // The panel's view once the panel has been opened.
    static std::shared_ptr<platform::View> view(const platform::URL&, const std::string&);

    void onAttachView(const std::shared_ptr<platform::View>&) override {}
    void onDetachView(const std::shared_ptr<platform::View>&) override {}
    void clearCache() override {}

    const std::string& cachePath() const { return _cachePath; }

    // ---- for other screens ----
    void openLeftPanel();
    void closeLeftPanel();
    bool isPanelOpen() const { return _coverButton != nullptr; }
    // The page's tab: the visible one when it is blank, else a new tab shown at once.
    std::string openUrl(const platform::URL& url);
    // Adds a bookmark to the cloud root ("net") or the local root (anything else).
    std::string AddBookmarkTitle(const std::string& title, const std::string& urlStr,
                                 const std::string& type);
    // Imports the previous version's local bookmarks (the application's upgrade step calls it once).
    void upgradeLocalBookmarkFromOldApp();
    int bookmarkUpgradeCount() const { return _bookmarkUpgrades; }
    // Refreshes the more-menu grid's account cell for the log-in state.
    void addLoginToSettings();
    static std::shared_ptr<PVPopoverContainerViewProperties> popoverProperties();

    // ---- actions of the installed entries ----
    void onAddToLocalBookmark(const std::shared_ptr<platform::View>& sender);
    void onAddToCloudBookmark(const std::shared_ptr<platform::View>& sender);
    void onReadItLater(const std::shared_ptr<platform::View>& sender);
    void onBookMark();
    void onClickLoginView();
    // Type 0 local, 1 cloud: the add-bookmark popover for the visible page, from the sender.
    void showBookmarkAddController(int type, const std::shared_ptr<platform::View>& sender);

    // ---- notifications and answers ----
    void handlePopoverAfterRotation();
    void handleDidBecomeActive();
    // A read-later action ended: the busy indicator goes; an added page is confirmed, a failure toasted.
    void actionResult(const platform::Notification& notification);
    void actionFinishedForAction(int action, const ResultData& result) override;
    void popoverControllerDidDismissPopover(PVPopoverController& controller) override;
    bool popoverControllerShouldDismissPopover(PVPopoverController&) override { return true; }

    const std::shared_ptr<LMPluginLeftPanelViewController>& viewController() const { return _vc; }
    const std::shared_ptr<platform::ImageView>& leftPanelShadow() const { return _leftPanelShadow; }
    const std::shared_ptr<platform::Button>& coverButton() const { return _coverButton; }
    const std::shared_ptr<PVPopoverController>& leftPanelPopOver() const { return _leftPanelPopOver; }

    ~LMPluginLeftPanel() override;

private:
    void autoLogin();
    // Opens the panel and asks for a log-in 0.3 s later.
    void openPanelForLogin();

    std::shared_ptr<LMPluginLeftPanelViewController> _vc;
    std::shared_ptr<platform::ImageView> _leftPanelShadow;
    std::shared_ptr<platform::Button> _coverButton;
    std::shared_ptr<PVPopoverController> _leftPanelPopOver;
    std::string _cachePath;
    int _bookmarkUpgrades = 0;
    bool _observing = false;
};

}  // namespace browser

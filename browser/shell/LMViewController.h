#pragma once
// The root view controller of the key window, one per process: the one place through which the browser
// shows, hides and fills its bars. Its view, an LMView, holds the launch picture under the main view (tab
// bar over tool bar, content below). On its first appearance it asks for the user agreement on a first
// start and then starts the page registry and the settings. It carries the orientation lock, the full-screen
// notifications, tool-bar and favourites-menu insertions, the cover button, and memory warnings.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/device/StoreProductPage.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/ViewController.h"

namespace platform {
class Image;
class ImageView;
}  // namespace platform

namespace browser {

class LMCoverButton;
class LMMainView;
class LMToolBarItem;
struct LMFavMenuItem;

inline constexpr const char* LMViewControllerDiDEnterFullScreenNotification =
    "LMViewControllerDiDEnterFullScreenNotification";
inline constexpr const char* LMViewControllerDiDCancelFullScreenNotification =
    "LMViewControllerDiDCancelFullScreenNotification";
inline constexpr const char* kAgreementAlertShown = "kAgreementAlertShown";
inline constexpr const char* kUserAgreeUserExperienceProgram = "userAgreeUserExperienceProgram";

class LMViewController : public platform::ViewController,
                         public platform::AlertViewDelegate,
                         public platform::StoreProductPageDelegate {
public:
    static std::shared_ptr<LMViewController> sharedInstance();
    ~LMViewController() override;

    void loadView() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void didRotateFromInterfaceOrientation(platform::InterfaceOrientation from) override;
    void didReceiveMemoryWarning() override;
    bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation o) override;
    unsigned supportedInterfaceOrientations() override;
    bool shouldAutorotate() override { return true; }
    // The store sheet a page presented for a store link was closed: it goes, animated.
    void productViewControllerDidFinish(platform::StoreProductPage& page) override;

    // False from the loading of the view until its first appearance, true afterwards.
    bool hasAppearedOnce() const { return _appearedOnce; }
    std::shared_ptr<LMMainView> mainView() const { return _mainView; }
    const std::shared_ptr<platform::ImageView>& backgroundImageView() const { return _backgroundImageView; }

    // ---- cover ----
    std::shared_ptr<LMCoverButton> coverAllWithButton();
    void removeCoverButton();
    const std::shared_ptr<LMCoverButton>& currentLMCoverButton() const { return _coverButton; }

    // ---- bars and full screen ----
    bool isTabbarHidden() const;
    void setTabbarHidden(bool hidden);
    bool isToolbarHidden() const;
    void setToolbarHidden(bool hidden);
    bool isTopbarHidden() const;
    void setTopbarHidden(bool hidden);
    bool isFullScreen() const { return isTopbarHidden(); }
    void setFullScreen(bool fullScreen) { setTopbarHidden(fullScreen); }
    void notifyFullScreenStateChanged();

    std::vector<std::shared_ptr<LMToolBarItem>> toolbarItems() const;
    void setToolbarItems(std::vector<std::shared_ptr<LMToolBarItem>> items);
    std::uint32_t toolbarState() const;
    void setToolbarState(std::uint32_t state);
    std::vector<std::shared_ptr<LMFavMenuItem>> favMenuItems() const;
    void setFavMenuItems(std::vector<std::shared_ptr<LMFavMenuItem>> items);
    void insertToolbarItem(long tag, std::shared_ptr<platform::Image> image, std::shared_ptr<platform::Image> pressedImage,
                           std::shared_ptr<platform::Image> disabledImage, std::function<void()> action);
    void insertToolbarItem(long tag, std::shared_ptr<platform::View> customView);
    void insertFavMenuItem(std::shared_ptr<LMFavMenuItem> item);
    void removeFavMenuItem(const std::string& title);
    bool showStartupWizard() { return false; }

    // ---- agreement and start-up ----
    bool shouldShowUserAgreementAlert() const;
    void showUserAgreementAlert();
    void _showUserAgreementAlert();
    void alertViewClickedButtonAtIndex(platform::AlertView& alert, long buttonIndex) override;
    // The start-up continuation (page registry, then the settings), once per process.
    void demo();
    bool demoRan() const { return _demoRan; }
    // Registers the browser's settings sections and "more" grid cells (once, after start-up).
    void loadSettings();
    // Enables or disables the full-screen cell of the "more" grid (the third cell, when there are three).
    void setFullScreenEnable(bool enable);
    // The message of the agreement alert: licence, a line of 53 "=", "\r\n", plan text.
    static std::string agreementMessage();

    // ---- orientation lock ----
    void didBecameActive();
    bool orientationLocked() const { return _orientationLock; }
    void setOrientationLocked(bool locked) { _orientationLock = locked; }
    // A tab drag keeps the interface from rotating until it ends.
    void beginTabDrag();
    void endTabDrag();

private:
    void showLaunchPicture(platform::InterfaceOrientation orientation);
    void removeLaunchPicture();

    bool _appearedOnce = false;
    bool _demoRan = false;
    bool _orientationLock = false;
    bool _savedAllowsRotating = true;
    std::shared_ptr<LMMainView> _mainView;
    std::shared_ptr<LMCoverButton> _coverButton;
    std::shared_ptr<platform::ImageView> _backgroundImageView;
    std::shared_ptr<platform::AlertView> _agreementAlert;
};

}  // namespace browser

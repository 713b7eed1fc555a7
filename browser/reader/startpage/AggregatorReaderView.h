#pragma once
// The reader's start page as the reader plug-in hands it to the tab host: the start grid plus what a tile
// opens (a reader address or the video channel page), the microblog account button with sign-in and
// log-out, the sign-in some tiles need first, and the once-per-process check of the channel-list version.
#include <memory>
#include <string>

#include "browser/microblog/TwitterAuthController.h"
#include "browser/microblog/views/AccountViewController.h"
#include "browser/reader/startpage/ReaderView.h"
#include "browser/tabs/LMViewPluginProtocol.h"

namespace platform {
class ImageView;
}

namespace browser {

class AggregatorReaderView : public ReaderView,
                             public LMViewPluginProtocol,
                             public TwitterAuthControllerDelegate,
                             public microblog::AccountViewControllerDelegate {
public:
    ~AggregatorReaderView() override;

    void loadSubviews() override;
    void layoutSubviews() override;
    void OnColumnClicked(ColumnView& column) override;
    void gotoChannel(const std::shared_ptr<ChannelData>& channel) override;
    bool canEditColumn(const ColumnView& column) const override;
    void handleChannelListVersion(bool newer) override;

    // Opens what the tile stands for in a browser tab.
    void gotoTargetView(const ColumnView& column);
    void checkLatestChannelListVersion();
    // Signed out: the sign-in; signed in: the account popover below the button.
    void AccountBtnClick();
    // Opens the browser's feedback page in a new page right after the current one.
    void doRespondDone();
    void weiboLoginModalControllerShow();
    void columnViewDoLogQuit(const std::shared_ptr<ColumnView>& column);
    void changerWeiBoLoginStatus();
    // The account was logged out from the account popover.
    void AccountViewControllerDidLogout(microblog::AccountViewController& controller) override;

    void twitterAuthControllerDidCanceled(TwitterAuthController& controller) override;
    void twitterAuthControllerAuthSucceeded(TwitterAuthController& controller) override;
    void twitterAuthControllerAuthFailed(TwitterAuthController& controller,
                                         const std::string& message) override;

    bool shouldShowTabbar() override { return true; }
    bool shouldShowPathMenu() override { return false; }
    bool shouldEnablePathShow() override { return false; }

    // The reader address of a channel: "reader://index.html?channel=KEY&title=TITLE&type=TYPE", escaped.
    static std::string channelAddress(const std::string& key, const std::string& title, int type);

    const std::shared_ptr<platform::Button>& accountButton() const { return _accountBtn; }
    const std::shared_ptr<TwitterAuthController>& authController() const { return _authController; }
    // The channel-list version request this view started; none when an earlier view already checked.
    const std::shared_ptr<StartViewDataProvider>& versionCheckRequest() const {
        return _dataProviderVersionCheck;
    }
    std::shared_ptr<microblog::AccountViewController> accountController() const {
        return _accountController.lock();
    }

private:
    void openAddress(const std::string& address, bool reuseTab);
    void startSignIn(std::shared_ptr<ColumnView> context);

    std::shared_ptr<platform::Button> _accountBtn;
    std::shared_ptr<platform::ImageView> _weiboTipImageView;
    std::shared_ptr<StartViewDataProvider> _dataProviderVersionCheck;
    std::shared_ptr<TwitterAuthController> _authController;
    std::weak_ptr<microblog::AccountViewController> _accountController;  // its popover keeps it
    bool _isOverview = false;
};

}  // namespace browser

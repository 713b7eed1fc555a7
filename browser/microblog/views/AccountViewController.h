#pragma once
// The popover of the signed-in microblog user: picture, name and page address, refreshed from the
// service, with Cancel and Logout. Logging out is the delegate's work; the popover only forgets whether
// the account follows the browser's own account.
#include <memory>

#include "browser/microblog/DataProvider.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/PopoverController.h"
#include "platform/ui/ViewController.h"

namespace platform {
class BarButtonItem;
class Label;
}  // namespace platform
namespace browser {
class UrlImageView;
}
namespace microblog {

class AccountViewController;

class AccountViewControllerDelegate {
public:
    virtual ~AccountViewControllerDelegate() = default;
    virtual void AccountViewControllerDidLogout(AccountViewController& controller) = 0;
};

class AccountViewController : public platform::ViewController,
                              public platform::PopoverControllerDelegate,
                              public DataProviderDelegate {
public:
    static std::shared_ptr<AccountViewController> create();
    ~AccountViewController() override;

    void setDelegate(std::weak_ptr<AccountViewControllerDelegate> d) { _delegate = std::move(d); }
    // Shows the popover (320 x 130, arrow up) and asks the service for the user's facts.
    void showPopControllerWithNavigationBarFromRect(const platform::Rect& rect,
                                                    const std::shared_ptr<platform::View>& view);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation o) override {
        return o == platform::InterfaceOrientation::Portrait;
    }
    void barButtonCancel();
    void barButtonLogout();

    void dataProviderDidReceiveData(DataProvider& provider, const DataProviderResult& data) override;
    void dataProviderDidFailWithError(DataProvider& provider, const std::string& text) override;
    void popoverControllerDidDismissPopover(platform::PopoverController& popover) override;

    const std::shared_ptr<platform::Label>& homePage() const { return _homePage; }
    const std::shared_ptr<platform::Label>& screenName() const { return _screenName; }
    const std::shared_ptr<browser::UrlImageView>& photoImage() const { return _photoImage; }
    const std::shared_ptr<platform::PopoverController>& popController() const { return _popController; }
    const std::shared_ptr<platform::BarButtonItem>& cancelItem() const { return _cancelItem; }
    const std::shared_ptr<platform::BarButtonItem>& logoutItem() const { return _logoutItem; }
    const std::shared_ptr<DataProvider>& dataProvider() const { return _dp; }

private:
    void init();
    void closePopover();
    void stopObservingTurns();

    std::shared_ptr<platform::Label> _homePage;
    std::shared_ptr<platform::Label> _screenName;
    std::shared_ptr<browser::UrlImageView> _photoImage;
    std::weak_ptr<AccountViewControllerDelegate> _delegate;
    std::shared_ptr<platform::PopoverController> _popController;
    std::shared_ptr<DataProvider> _dp;
    std::shared_ptr<platform::BarButtonItem> _cancelItem, _logoutItem;
    // The popover and the running request each keep the controller alive.
    std::shared_ptr<AccountViewController> _popoverHold, _requestHold;
    std::optional<platform::NotificationCenter::Token> _turnObserver;
};

}  // namespace microblog

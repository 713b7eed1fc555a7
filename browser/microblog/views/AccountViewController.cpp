/*
 * Shows the signed-in account's picture, name and page address in a popover with Cancel and Logout
 * buttons. The views are filled first from the stored record, then refreshed by a profile request
 * sent as the popover is presented. The controller owns itself through two pointers, one for the
 * open popover and one for the awaited answer, so it needs no other owner meanwhile. Closing by
 * button, by device turn or by the popover's own dismissal drops the first; either provider
 * callback drops the second.
 */
#include "browser/microblog/views/AccountViewController.h"

#include "browser/microblog/WeiboModels.h"
#include "browser/reader/views/UrlImageView.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Color.h"
#include "platform/ui/Device.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"

namespace microblog {
namespace {

std::string localized(const std::string& key) {
    return platform::Bundle::mainBundle()->localizedStringForKey(key, "");
}

}  // namespace

std::shared_ptr<AccountViewController> AccountViewController::create() {
    auto controller = make<AccountViewController>();
    controller->init();
    return controller;
}

// Separate from construction because shared_from_this() works only once a shared_ptr owns the
// object.
void AccountViewController::init() {
    _dp = DataProvider::create();
    _dp->setDelegate(std::static_pointer_cast<AccountViewController>(shared_from_this()));
}

AccountViewController::~AccountViewController() {
    // Ends orientation notifications if they are still on, so that the begin call in
    // viewWillAppear stays balanced.
    stopObservingTurns();
    if (_dp) _dp->setDelegate({});
}

void AccountViewController::viewDidLoad() {
    view()->setBackgroundColor(platform::Color::whiteColor());
    setTitle(localized("Account"));
    // The controller owns both buttons; a strong capture in their handlers would form a cycle and
    // keep it from being destroyed.
    std::weak_ptr<AccountViewController> weak =
        std::static_pointer_cast<AccountViewController>(shared_from_this());
    _cancelItem = platform::BarButtonItem::create(localized("Cancel"), platform::BarButtonItemStyle::Bordered,
                                                  [weak](platform::BarButtonItem&) {
                                                      if (auto self = weak.lock()) self->barButtonCancel();
                                                  });
    _logoutItem = platform::BarButtonItem::create(localized("Logout"), platform::BarButtonItemStyle::Bordered,
                                                  [weak](platform::BarButtonItem&) {
                                                      if (auto self = weak.lock()) self->barButtonLogout();
                                                  });
    navigationItem()->setLeftBarButtonItem(_cancelItem);
    navigationItem()->setRightBarButtonItem(_logoutItem);

    _photoImage = browser::UrlImageView::create({10, 10, 70, 70});
    view()->addSubview(_photoImage);
    _screenName = platform::Label::create({95, 15, 200, 35});
    _screenName->setFont(platform::Font::boldSystemFontOfSize(20));
    view()->addSubview(_screenName);
    _homePage = platform::Label::create({95, 50, 200, 25});
    _homePage->setFont(platform::Font::systemFontOfSize(14));
    view()->addSubview(_homePage);

    // Gives the user something to read before the answer arrives, or if it fails. A field missing
    // from the record leaves its view as created.
    if (auto stored = DataProvider::getSinaWeiboCurrentUserBasicInfo()) {
        if (stored->profile_image_url) _photoImage->setStrUrl(*stored->profile_image_url);
        if (stored->name) _screenName->setText(*stored->name);
        if (stored->weibo_url) _homePage->setText(*stored->weibo_url);
    }
}

void AccountViewController::showPopControllerWithNavigationBarFromRect(
    const platform::Rect& rect, const std::shared_ptr<platform::View>& view) {
    auto self = std::static_pointer_cast<AccountViewController>(shared_from_this());
    // Keeps the controller alive once the caller lets go of it. A later call reuses an existing
    // popover but asks for the profile again.
    _popoverHold = self;
    if (!_popController) {
        // The popover alone owns the navigation around this controller, so that closing it releases both.
        _popController = platform::PopoverController::create(platform::NavigationController::create(self));
        _popController->setPopoverContentSize({320, 130});
        _popController->setDelegate(self);
    }
    // Without an authorised account no request goes out, and no answer would release the hold.
    if (_dp && DataProvider::isSinaWeiboAuthorized()) {
        // Set before the request is sent, so that an answer arriving during the call can already
        // release it; set afterwards, the hold would remain.
        _requestHold = self;
        _dp->weiboUserBasicInfo();
    }
    _popController->presentPopoverFromRect(rect, view, platform::PopoverArrowDirectionUp, true);
}

void AccountViewController::viewWillAppear(bool animated) {
    platform::ViewController::viewWillAppear(animated);
    // The view can appear more than once. A second registration would overwrite the first
    // observer's token and begin the notifications twice for one end.
    if (_turnObserver) return;
    platform::Device::currentDevice()->beginGeneratingDeviceOrientationNotifications();
    std::weak_ptr<AccountViewController> weak =
        std::static_pointer_cast<AccountViewController>(shared_from_this());
    _turnObserver = platform::NotificationCenter::defaultCenter()->addObserver(
        platform::ApplicationWillChangeStatusBarOrientationNotification, nullptr,
        [weak](const platform::Notification&) {
            // The strong pointer carries the controller through both calls, since closePopover()
            // may drop its last other owner.
            auto self = weak.lock();
            if (!self) return;
            self->stopObservingTurns();
            self->closePopover();
        });
}

// Reached from the turn handler and again from the destructor, so a repeated call has to do
// nothing.
void AccountViewController::stopObservingTurns() {
    if (!_turnObserver) return;
    platform::NotificationCenter::defaultCenter()->removeObserver(*_turnObserver);
    _turnObserver.reset();
    platform::Device::currentDevice()->endGeneratingDeviceOrientationNotifications();
}

void AccountViewController::closePopover() {
    // Resetting the hold below may release the last reference; this local one delays destruction
    // until the function ends.
    auto keep = std::static_pointer_cast<AccountViewController>(shared_from_this());
    if (_popController) _popController->dismissPopoverAnimated(true);
    _popController.reset();
    _popoverHold.reset();
}

void AccountViewController::barButtonCancel() {
    if (!_cancelItem || !_cancelItem->isEnabled()) return;
    // Each button handler disables the other button and checks its own, so a Logout tap during the
    // closing animation is ignored.
    _logoutItem->setEnabled(false);
    closePopover();
}

// The following status is reset before the delegate hears of the logout, so the delegate already
// finds it cleared. The popover and its hold are dropped only after the delegate returns, and
// `keep` covers the rest of the function.
void AccountViewController::barButtonLogout() {
    if (!_logoutItem || !_logoutItem->isEnabled()) return;
    auto keep = std::static_pointer_cast<AccountViewController>(shared_from_this());
    _cancelItem->setEnabled(false);
    DataProvider::saveOruSinaWeiboFollowingStatus(false);
    if (_popController) _popController->dismissPopoverAnimated(true);
    if (auto d = _delegate.lock()) d->AccountViewControllerDidLogout(*this);
    _popController.reset();
    _popoverHold.reset();
}

void AccountViewController::dataProviderDidReceiveData(DataProvider&, const DataProviderResult& data) {
    auto keep = std::static_pointer_cast<AccountViewController>(shared_from_this());
    // The labels and the picture exist only after viewDidLoad, hence the isViewLoaded() test. Any
    // other kind of result changes nothing on screen but still releases the hold.
    if (const auto* info = std::get_if<std::shared_ptr<WeiboUserBasicInfo>>(&data);
        info && *info && isViewLoaded()) {
        if ((*info)->name) _screenName->setText(*(*info)->name);
        if ((*info)->profile_image_url) _photoImage->setStrUrl(*(*info)->profile_image_url);
    }
    _requestHold.reset();
}

// A failure leaves the stored details showing and only ends the wait.
void AccountViewController::dataProviderDidFailWithError(DataProvider&, const std::string&) {
    auto keep = std::static_pointer_cast<AccountViewController>(shared_from_this());
    _requestHold.reset();
}

void AccountViewController::popoverControllerDidDismissPopover(platform::PopoverController& popover) {
    // A notice from a popover that was already closed or replaced must not drop the current one's
    // hold. After closePopover() the member is null, so a late notice also ends here.
    if (&popover != _popController.get()) return;
    auto keep = std::static_pointer_cast<AccountViewController>(shared_from_this());
    _popController.reset();
    _popoverHold.reset();
}

}  // namespace microblog

#include "browser/reader/startpage/AggregatorReaderView.h"

#include <any>

#include "browser/microblog/DataProvider.h"
#include "browser/reader/LMPluginReader.h"
#include "browser/shell/utilities/UIWindowMessage.h"
#include "browser/subscribe/ChannelData.h"
#include "browser/subscribe/StartViewDataCache.h"
#include "browser/subscribe/StartViewDataProvider.h"
#include "browser/tabs/LMPluginBridge.h"
#include "platform/base/Format.h"
#include "platform/base/PercentEscape.h"
#include "platform/base/URL.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace browser {
namespace {
constexpr const char* kMoviePage = "movie://index.html";

std::string localized(const std::string& key) {
    return platform::Bundle::mainBundle()->localizedStringForKey(key, "");
}
}  // namespace

AggregatorReaderView::~AggregatorReaderView() {
    platform::NotificationCenter::defaultCenter()->removeObserversOwnedBy(&_accountBtn);
    if (_authController) _authController->setDelegate({});
}

std::string AggregatorReaderView::channelAddress(const std::string& key, const std::string& title, int type) {
    return LMPluginReader::channelAddress(key, title, std::to_string(type));
}

void AggregatorReaderView::loadSubviews() {
    ReaderView::loadSubviews();
    _accountBtn = platform::Button::create(platform::Rect(0, 0, 77, 28));
    _accountBtn->setBackgroundImage(
        platform::Image::imageNamed("StartViewResources.bundle/Images/account_normal_bg.png"),
        platform::ControlStateNormal);
    _accountBtn->setBackgroundImage(
        platform::Image::imageNamed("StartViewResources.bundle/Images/account_pressed_bg.png"),
        platform::ControlStateHighlighted);
    _accountBtn->titleLabel()->setFont(platform::Font::systemFontOfSize(14));
    _accountBtn->setTitleColor(platform::Color::rgb255(87, 91, 95), platform::ControlStateNormal);
    _accountBtn->addTarget(
        this, [this](platform::Control&, platform::Event*) { AccountBtnClick(); },
        platform::ControlEventTouchUpInside);
    addSubview(_accountBtn);
    // Edit mode starts only with a long press here.
    editChannelBtn()->setHidden(true);
    platform::NotificationCenter::defaultCenter()->addObserver(
        WeiboTipsChangedNotification, nullptr,
        [this](const platform::Notification&) { changerWeiBoLoginStatus(); }, &_accountBtn);
    _weiboTipImageView = platform::ImageView::create();
    _weiboTipImageView->setImage(
        platform::Image::imageNamed("StartViewResources.bundle/Images/weibotip.png"));
    _weiboTipImageView->sizeToFit();
    changerWeiBoLoginStatus();
    checkLatestChannelListVersion();
}

void AggregatorReaderView::layoutSubviews() {
    ReaderView::layoutSubviews();
    const bool landscape = bounds().size.width > bounds().size.height;
    auto place = [](platform::View& view, double x, double y) {
        view.setFrame(platform::Rect(platform::Point(x, y), view.frame().size));
    };
    place(*_accountBtn, landscape ? 717 : 458, 30);
    place(*addChannelBtn(), landscape ? 817 : 558, 30);
    place(*editChannelBtn(), landscape ? 920 : 663, 30);
    const auto tip = _weiboTipImageView->frame().size;
    place(*_weiboTipImageView, _accountBtn->center().x - tip.width / 2,
          _accountBtn->frame().origin.y - tip.height);
}

void AggregatorReaderView::checkLatestChannelListVersion() {
    auto plugin = LMPluginReader::sharedInstance();
    if (plugin->hasVersionChecked()) return;
    plugin->setHasVersionChecked();
    _dataProviderVersionCheck = std::make_shared<StartViewDataProvider>();
    auto weak = std::weak_ptr<View>(sharedView());
    _dataProviderVersionCheck->checkChannelListVersion([this, weak](bool newer) {
        if (weak.lock()) handleChannelListVersion(newer);
    });
}

void AggregatorReaderView::handleChannelListVersion(bool newer) {
    StartViewDataCache::sharedCacheManager()->isLatestChannelListAvailable = newer;
    ReaderView::handleChannelListVersion(newer);
}

void AggregatorReaderView::OnColumnClicked(ColumnView& column) {
    if ((column.type() == 4 || column.type() == kChannelTypeMicroblog) &&
        !microblog::DataProvider::isSinaWeiboAuthorized()) {
        for (const auto& tile : columns())
            if (tile.get() == &column) {
                columnViewDoLogQuit(tile);
                return;
            }
        return;
    }
    gotoTargetView(column);
}

void AggregatorReaderView::openAddress(const std::string& address, bool reuseTab) {
    auto url = platform::URL::URLWithString(address);
    if (!url) return;
    auto host = LMPluginBridge::sharedInstance();
    if (reuseTab)
        if (auto tab = host->tabWithUrl(*url)) {
            host->showTab(*tab);
            return;
        }
    host->openUrlInCurrentTab(*url, true);
}

void AggregatorReaderView::gotoTargetView(const ColumnView& column) {
    const int type = column.type();
    if (type == 5) {
        openAddress(kMoviePage, true);
        return;
    }
    if (type < 1 || type > 4 || !column.channel()) return;
    const auto& channel = column.channel();
    openAddress(channelAddress(channel->key, channel->title, type),
                type == kChannelTypeMicroblog && channel->key == "0");
}

void AggregatorReaderView::gotoChannel(const std::shared_ptr<ChannelData>& channel) {
    if (!channel) return;
    if (channel->type == kChannelTypeMicroblog && !microblog::DataProvider::isSinaWeiboAuthorized()) {
        // The picker goes first, without animation; the grid's own dismissal afterwards closes only the
        // picker, so the sign-in stays up.
        if (auto host = window())
            if (auto root = std::dynamic_pointer_cast<platform::ViewController>(host->rootViewController()))
                if (auto shown = root->presentedViewController(); shown && shown == picker())
                    root->dismissModalViewControllerAnimated(false);
        _isOverview = true;
        startSignIn(ColumnView::initWithType(channel->type, channel));
        return;
    }
    if (channel->type == 5) {
        openAddress(kMoviePage, true);
        return;
    }
    if (channel->type < 1 || channel->type > 4) return;
    openAddress(channelAddress(channel->key, channel->title, channel->type),
                channel->type == kChannelTypeMicroblog);
}

bool AggregatorReaderView::canEditColumn(const ColumnView& column) const {
    if (column.channel() && column.channel()->isCanNotEdit()) return false;
    return ReaderView::canEditColumn(column);
}

void AggregatorReaderView::doRespondDone() {
    if (auto url = platform::URL::URLWithString(LMPluginBridge::feedbackUrl()))
        LMPluginBridge::sharedInstance()->openUrlAfterCurrentTab(*url, true);
}

void AggregatorReaderView::AccountBtnClick() {
    if (!microblog::DataProvider::isSinaWeiboAuthorized()) {
        weiboLoginModalControllerShow();
        return;
    }
    auto account = microblog::AccountViewController::create();
    account->setDelegate(std::shared_ptr<microblog::AccountViewControllerDelegate>(sharedView(), this));
    account->showPopControllerWithNavigationBarFromRect(_accountBtn->frame(), sharedView());
    _accountController = account;
}

void AggregatorReaderView::weiboLoginModalControllerShow() { startSignIn(nullptr); }

void AggregatorReaderView::columnViewDoLogQuit(const std::shared_ptr<ColumnView>& column) {
    startSignIn(column);
}

void AggregatorReaderView::startSignIn(std::shared_ptr<ColumnView> context) {
    if (_authController) _authController->setDelegate({});
    _authController = TwitterAuthController::create();
    _authController->setDelegate(std::shared_ptr<TwitterAuthControllerDelegate>(sharedView(), this));
    if (context) _authController->setContext(std::move(context));
    _authController->show();
}

void AggregatorReaderView::twitterAuthControllerAuthSucceeded(TwitterAuthController& controller) {
    controller.dismiss();
    microblog::DataProvider::setWeiboFirstLoginStatus(true);
    std::shared_ptr<ColumnView> tile;
    if (const auto* held = std::any_cast<std::shared_ptr<ColumnView>>(&controller.context())) tile = *held;
    const bool overview = _isOverview;
    _isOverview = false;
    _authController.reset();
    if (tile) {
        if (overview)
            gotoChannel(tile->channel());
        else
            gotoTargetView(*tile);
    } else {
        std::weak_ptr<platform::Window> weakWindow = window();
        platform::RunLoop::main().postAfter(0.5, [weakWindow] {
            if (auto shown = weakWindow.lock())
                UIWindowMessage::showToastMessage(*shown, localized("WeiboAuthSuccessed"));
        });
    }
    changerWeiBoLoginStatus();
}

void AggregatorReaderView::twitterAuthControllerDidCanceled(TwitterAuthController& controller) {
    _isOverview = false;
    controller.setContext({});
    controller.dismiss();
    _authController.reset();
}

void AggregatorReaderView::twitterAuthControllerAuthFailed(TwitterAuthController& controller,
                                                           const std::string& message) {
    controller.setContext({});
    controller.dismiss();
    _authController.reset();
    if (auto shown = window())
        UIWindowMessage::showMessage(
            *shown, platform::stringWithFormat("%@: %@", localized("WeiboAuthFailed"), message), 1.0);
}

void AggregatorReaderView::AccountViewControllerDidLogout(microblog::AccountViewController&) {
    microblog::DataProvider::unauthorizeSinaWeibo();
    changerWeiBoLoginStatus();
    platform::NotificationCenter::defaultCenter()->postNotificationName("WeiboUpdateCurrentUserNotification");
}

void AggregatorReaderView::changerWeiBoLoginStatus() {
    if (microblog::DataProvider::isSinaWeiboAuthorized()) {
        _accountBtn->setTitle(localized("KLReader_AccountLabelWeiboLogout"), platform::ControlStateNormal);
        _weiboTipImageView->setHidden(true);
    } else {
        _accountBtn->setTitle(localized("KLReader_AccountLabel"), platform::ControlStateNormal);
    }
}

}  // namespace browser

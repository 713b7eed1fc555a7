#include "browser/quickmenu/LMPluginPath.h"

#include <algorithm>
#include <cmath>

#include "browser/addressbar/LMAddressBar.h"
#include "browser/addressbar/LMToolBar.h"
#include "browser/quickmenu/LMPathSettingView.h"
#include "browser/quickmenu/PathMenuView.h"
#include "browser/quickmenu/PathSettingSection.h"
#include "browser/quickmenu/PathShortKeyModel.h"
#include "browser/shell/LMViewController.h"
#include "browser/shell/ModuleOperationStatistics.h"
#include "browser/tabs/LMPluginBridge.h"
#include "browser/tabs/LMTabHost.h"
#include "platform/foundation/Singletons.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Device.h"
#include "platform/ui/Image.h"

namespace browser {

namespace {

std::shared_ptr<platform::UserDefaults> defaults() { return platform::UserDefaults::standardUserDefaults(); }

// Notification payloads carry "0"/"1" texts or numbers; a missing key reads as NO.
bool flag(const platform::Notification& n, const char* key) { return n.userInfo[key].boolValue(); }

}  // namespace

std::shared_ptr<LMPluginPath> LMPluginPath::sharedInstance() {
    return platform::Singletons::get<LMPluginPath>();
}

LMPluginPath::~LMPluginPath() {
    auto center = platform::NotificationCenter::defaultCenter();
    for (auto token : observers_) center->removeObserver(token);
}

void LMPluginPath::load() {
    PathShortKeyModel::copyPathMenuSettingsPlistToCachesDirectory();
    auto main = LMPluginBridge::sharedInstance()->mainView();
    if (defaults()->objectForKey(kPathLocationKey).isNull()) {
        defaults()->setInteger(1, kPathLocationKey);
        defaults()->synchronize();
    }
    addPathMenuInView(main, true);
    addSettingPathSection();
    addPathItemToGridView();
    setPathMenuHiden(isSettingPanelPathHidden());
    if (!observers_.empty()) return;
    auto center = platform::NotificationCenter::defaultCenter();
    std::weak_ptr<LMPluginPath> weak = weak_from_this();
    auto observe = [&](const char* name, void (LMPluginPath::*handler)(const platform::Notification&)) {
        observers_.push_back(center->addObserver(
            name, nullptr,
            [weak, handler](const platform::Notification& n) {
                if (auto self = weak.lock()) ((*self).*handler)(n);
            },
            this));
    };
    observe(LMViewControllerDiDEnterFullScreenNotification,
            &LMPluginPath::onLMPluginBridgeDiDEnterFullScreenNotification);
    observe(LMluginBackAndForwardChangedEnabledNotification,
            &LMPluginPath::onLMluginBackAndForwardChangedEnabledNotification);
    observe(LMPluginFavoriteAndrefreshChangedEnabledNotification,
            &LMPluginPath::onLMPluginFavoriteAndrefreshChangedEnabledNotification);
    observe(LMPluginsTabChangedNotification, &LMPluginPath::onLMPluginsTabChangedNotification);
    observers_.push_back(center->addObserver(
        platform::DeviceOrientationDidChangeNotification, nullptr,
        [weak](const platform::Notification&) {
            if (auto self = weak.lock()) self->rotateChangePathMenuFrame();
        },
        this));
}

void LMPluginPath::unload() {
    pathMenuView_.reset();
    auto center = platform::NotificationCenter::defaultCenter();
    for (auto token : observers_) center->removeObserver(token);
    observers_.clear();
}

// ---------------------------------------------------------------- placement

void LMPluginPath::addPathMenuInView(const std::shared_ptr<platform::View>& view, bool) {
    if (!view) return;
    const double w = view->bounds().width(), h = view->bounds().height();
    const double x = std::ceil(w - kButtonSize);
    double y = PathMenuView::storedButtonTop();
    // A height stored on a taller screen would leave the button below the bottom edge.
    if (y == 0 || y > h - kButtonSize) y = std::floor(h - kButtonSize);
    pathMenuView_ = PathMenuView::create(platform::Rect(x, y, PathMenuView::kWidth, kButtonSize));
    pathMenuView_->setIsItemHidden(true);
    pathMenuView_->setAutoresizingMask(PathMenuView::kRightSideMask);
    view->addSubview(pathMenuView_);
    // Any non-zero stored side reads as the right edge, as the settings row shows it.
    changleMenuLocation(defaults()->integerForKey(kPathLocationKey) != 0 ? 1 : 0);
}

void LMPluginPath::changleMenuLocation(long side) {
    if (!pathMenuView_) return;
    platform::Rect f = pathMenuView_->frame();
    if (side == 1) {
        auto container = pathMenuView_->superview();
        const double width = container ? container->bounds().width() : f.maxX();
        f.origin.x = std::ceil(width - f.width());
        pathMenuView_->setAutoresizingMask(PathMenuView::kRightSideMask);
    } else {
        f.origin.x = 0;
        pathMenuView_->setAutoresizingMask(PathMenuView::kLeftSideMask);
    }
    pathMenuView_->setFrame(f);
}

void LMPluginPath::rotateChangePathMenuFrame() {
    if (!pathMenuView_) return;
    const auto orientation = platform::Device::currentDevice()->orientation();
    const bool landscape = orientation == platform::DeviceOrientation::LandscapeLeft ||
                           orientation == platform::DeviceOrientation::LandscapeRight;
    platform::Rect f = pathMenuView_->frame();
    if (landscape && f.y() < kLandscapeMinimumTop) {
        f.origin.y = kLandscapeMinimumTop;
        pathMenuView_->setFrame(f);
    }
}

void LMPluginPath::addSettingPathSection() {
    LMPluginBridge::sharedInstance()->addSettingSection(std::make_shared<PathSettingSection>());
}

void LMPluginPath::addPathItemToGridView() {
    LMPluginBridge::sharedInstance()->addGridViewCell(LMPathSettingView::create(), 0, 1);
}

// ---------------------------------------------------------------- visibility

bool LMPluginPath::isSettingPanelPathHidden() const { return defaults()->boolForKey(kHidePathKey); }

bool LMPluginPath::isPathMenuHidden() const { return !pathMenuView_ || pathMenuView_->isHidden(); }

void LMPluginPath::setPathMenuHiden(bool hidden) {
    auto bridge = LMPluginBridge::sharedInstance();
    auto cells = bridge->getAllGridViewCell();
    if (cells.size() >= 2)
        if (auto cell = std::dynamic_pointer_cast<LMPathSettingView>(cells[0]))
            cell->setSelfEnabled(bridge->isReaderTag());
    if (!pathMenuView_) return;
    if (isSettingPanelPathHidden()) hidden = true;
    pathMenuView_->setHidden(hidden);
}

void LMPluginPath::setSettingPanelPathHidden(bool hidden) {
    defaults()->setBool(hidden, kHidePathKey);
    defaults()->synchronize();
    setPathMenuHiden(hidden);
}

// ---------------------------------------------------------------- full screen

bool LMPluginPath::isFullScreen() const { return LMPluginBridge::sharedInstance()->mainviewIsFullScreen(); }
void LMPluginPath::setFullScreen(bool fullScreen) {
    LMPluginBridge::sharedInstance()->mainviewSetFullScreen(fullScreen);
}

void LMPluginPath::onLMPluginBridgeDiDEnterFullScreenNotification(const platform::Notification&) {
    if (!pathMenuView_) return;
    const bool full = isFullScreen();
    pathMenuView_->setHidden(false);
    pathMenuView_->setIsItemHidden(false);
    for (const auto& item : pathMenuView_->items())
        if (item->onlyKey() == "pathScreenFul") {
            if (full)
                item->setLook("changeNormal", "changePressed");
            else
                item->setLook("menuNormal", "menuPressed");
        }
}

void LMPluginPath::onClickScreenFul(platform::Button&) {
    ModuleOperationStatistics::getInstance()->operationStatistics(1, 5, 0);
    setFullScreen(!isFullScreen());
    changePathMenuFrame();
}

void LMPluginPath::onLMPluginBridgeDiDCancelFullScreen() {
    if (!pathMenuView_) return;
    pathMenuView_->setHidden(true);
    pathMenuView_->setIsItemHidden(true);
}

void LMPluginPath::changePathMenuFrame() {
    if (pathMenuView_ && !pathMenuView_->isItemHidden()) pathMenuView_->changeFrame();
}

// ---------------------------------------------------------------- button states

void LMPluginPath::setEnabled(const std::string& key, bool enabled) {
    if (!pathMenuView_) return;
    for (const auto& item : pathMenuView_->items())
        if (item->onlyKey() == key) item->button()->setEnabled(enabled);
}

void LMPluginPath::onLMluginBackAndForwardChangedEnabledNotification(const platform::Notification& n) {
    if (!pathMenuView_) return;
    for (const auto& item : pathMenuView_->items()) item->button()->setEnabled(true);
    const bool blank = flag(n, "isBlank");
    setEnabled("pathForward", flag(n, "canForward"));
    setEnabled("pathBack", n.userInfo.contains("backShow") ? flag(n, "backShow") : flag(n, "canBackward"));
    for (const char* key : {"pathHome", "pathRefresh", "pathBookmark"}) setEnabled(key, !blank);
    isBlankButtonStatus();
    setPathEachTagAndPahtCloseTag();
}

void LMPluginPath::onLMPluginFavoriteAndrefreshChangedEnabledNotification(const platform::Notification& n) {
    if (!pathMenuView_) return;
    setEnabled("pathBookmark", flag(n, "favorite_enable"));
    setEnabled("pathRefresh", flag(n, "refresh_enable"));
    setEnabled("pathHome", true);
    setPathEachTagAndPahtCloseTag();
    isBlankButtonStatus();
}

void LMPluginPath::onLMPluginsTabChangedNotification(const platform::Notification&) {
    setPathEachTagAndPahtCloseTag();
}

void LMPluginPath::isBlankButtonStatus() {
    auto web = LMPluginBridge::sharedInstance()->visibleWeb();
    if (!web || !web->isBlank()) return;
    for (const char* key : {"pathHome", "pathRefresh", "pathBookmark"}) setEnabled(key, false);
}

void LMPluginPath::setPathEachTagAndPahtCloseTag() {
    auto bridge = LMPluginBridge::sharedInstance();
    const std::size_t tabs = bridge->getTabItems(bridge->getIncognito()).size();
    auto web = bridge->visibleWeb();
    const bool blank = web && web->isBlank();
    setEnabled("pathEachTag", tabs >= 2);
    setEnabled("pathCloseTag", !(tabs == 1 && blank));
    if (web && web->isIncognitoBlank()) setEnabled("pathBookmark", false);
}

// ---------------------------------------------------------------- older application

void LMPluginPath::upgradePathSettingFromOldVersionApp() {
    platform::Value old = defaults()->objectForKey(kFunBoardPositionKey);
    if (old.isNull()) return;
    defaults()->setInteger(old.boolValue() ? 1 : 0, kPathLocationKey);
}

}  // namespace browser

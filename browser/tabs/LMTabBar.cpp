/*
 * Lays out the tab container, the reopen button and the private-mode switch, and keeps them in
 * step with the current mode. Taps are passed to LMTabHost or LMIncognitoManager; the bar
 * refreshes itself when it is notified of a changed mode or recover stack. The first-time tip lies
 * in the main view, not in the bar, and its state is shared through a singleton, so static methods
 * can remove it while layoutSubviews keeps it under the switch.
 */
#include "browser/tabs/LMTabBar.h"

#include <cmath>

#include "browser/shell/LMMainView.h"
#include "browser/shell/LMViewController.h"
#include "browser/shell/ModuleOperationStatistics.h"
#include "browser/tabs/LMIncognitoManager.h"
#include "browser/tabs/LMRevertTabsPopover.h"
#include "browser/tabs/LMTabContainer.h"
#include "browser/tabs/LMTabHost.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Singletons.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ViewAnimation.h"

namespace browser {

namespace {

constexpr const char* kFirstEnterPrivacyMode = "first_enter_privacymode";

// `tip` is the cover laid over the main view and is null while no tip is up; both pointers are set
// and cleared together.
struct TipState {
    std::shared_ptr<platform::View> tip;
    std::shared_ptr<platform::ImageView> picture;  // the balloon inside the tip
};
// The reference is used after the pointer returned by get is gone, so this relies on Singletons
// keeping the object alive.
TipState& tipState() { return *platform::Singletons::get<TipState>(); }

// The tip's balloon: its right edge at the switch's horizontal centre, its top at the switch's vertical centre
// (the switch's frame in the bar, unconverted).
void placeTipPicture(platform::ImageView& picture, const platform::Rect& switchFrame) {
    // Without an image a size of 200 × 60 is assumed. For a switch at x 980, 44 wide, the centre
    // is 1002, so a picture 200 wide starts at 802.
    platform::Size size = picture.image() ? picture.image()->size() : platform::Size{200, 60};
    picture.setFrame(platform::Rect(switchFrame.midX() - size.width, switchFrame.origin.y + switchFrame.height() / 2,
                                    size.width, size.height));
}

bool incognitoNow() { return LMIncognitoManager::sharedInstance()->incognito(); }

}  // namespace

// Both observers were registered with `this` as owner, which is how they are found and removed
// here.
LMTabBar::~LMTabBar() { platform::NotificationCenter::defaultCenter()->removeObserversOwnedBy(this); }

void LMTabBar::initWithFrame(const platform::Rect& frame) {
    platform::View::initWithFrame(frame);
    _backgroundImageView = platform::ImageView::create();
    _toobarLineView = platform::ImageView::withImage(platform::Image::imageNamed("toolbar_topline.png"));
    _tabContainer = LMTabContainer::create(platform::Rect(0, 0, frame.width(), frame.height()));
    LMTabHost::sharedInstance()->setTabContainer(_tabContainer);
    _switchImageNormal = platform::Image::imageNamed("tabswitch_normal");
    _switchImageIncognito = platform::Image::imageNamed("tabswitch_incognito");
    // The callbacks are held by the bar's own buttons and by the notification centre, so they keep
    // a weak pointer; once the bar is gone, self() gives null and they do nothing.
    std::weak_ptr<platform::View> weak = sharedView();
    auto self = [weak] { return std::static_pointer_cast<LMTabBar>(weak.lock()); };
    _recoverButton = platform::Button::create();
    _recoverButton->setImage(platform::Image::imageNamed("btn_revert.png"), platform::ControlStateNormal);
    _recoverButton->setImage(platform::Image::imageNamed("btn_revert_pressed.png"), platform::ControlStateHighlighted);
    _recoverButton->setImage(platform::Image::imageNamed("btn_revert_disable.png"), platform::ControlStateDisabled);
    _recoverButton->addTarget(
        this, [self](platform::Control&, platform::Event*) { if (auto s = self()) s->revertLastCloseTab(); },
        platform::ControlEventTouchUpInside);
    // A long press lists the closed tabs.
    _recoverButton->addGestureRecognizer(platform::LongPressGestureRecognizer::create([self](platform::GestureRecognizer&) {
        if (auto s = self()) LMRevertTabsPopover::sharedInstance()->handleLongPressRecover(*s->_recoverButton);
    }));
    _incognitoSwitchButton = platform::Button::create();
    _incognitoSwitchButton->setContentVerticalAlignment(platform::ContentVerticalAlignment::Top);
    // The layout puts the switch away by giving it zero width, and clipping is what then keeps its
    // image from being drawn.
    _incognitoSwitchButton->setClipsToBounds(true);
    _incognitoSwitchButton->addTarget(
        this, [self](platform::Control&, platform::Event*) { if (auto s = self()) s->changeInconitoMode(); },
        platform::ControlEventTouchUpInside);
    _incognitoSwitchButtonVerticalLine =
        platform::ImageView::withImage(platform::Image::imageNamed("vertical_line_titlebar.png"));
    _recoverButtonVerticalLine = platform::ImageView::withImage(platform::Image::imageNamed("vertical_line_titlebar.png"));
    // Later views lie on top: the background goes in first, and the separators last because they
    // overlap the edges of their neighbours.
    for (const std::shared_ptr<platform::View>& v :
         std::initializer_list<std::shared_ptr<platform::View>>{_backgroundImageView, _toobarLineView, _tabContainer, _recoverButton,
                                                               _incognitoSwitchButton, _incognitoSwitchButtonVerticalLine,
                                                               _recoverButtonVerticalLine})
        addSubview(v);
    auto center = platform::NotificationCenter::defaultCenter();
    center->addObserver(
        LMPrivacyModeChangedNotification, nullptr, [self](const platform::Notification&) { if (auto s = self()) s->privacyModeChanged(); },
        this);
    center->addObserver(
        _LMTabHostTabRecoverStackChangedNotification, nullptr,
        [self](const platform::Notification&) { if (auto s = self()) s->enableRecoverButton(); }, this);
    // The notifications report changes only, so the starting state has to be set here.
    tabswitchChooseImage(incognitoNow());
    enableRecoverButton();
}

void LMTabBar::revertLastCloseTab() { LMTabHost::sharedInstance()->revertLastClosedTab(); }

void LMTabBar::addBlankTab() { LMTabHost::sharedInstance()->addStarterTab(); }

// Just flips the mode; the switch image, the reopen button and the layout are brought up to date
// in privacyModeChanged.
void LMTabBar::changeInconitoMode() {
    ModuleOperationStatistics::getInstance()->operationStatistics(2, 15, 0);
    auto manager = LMIncognitoManager::sharedInstance();
    manager->setIncognito(!manager->incognito());
}

// The count is kept per mode, so this has to run after a mode change as well as after a change of
// the stack.
void LMTabBar::enableRecoverButton() {
    _recoverButton->setEnabled(LMTabHost::sharedInstance()->tabRecoverStackCount(incognitoNow()) > 0);
}

void LMTabBar::tabswitchChooseImage(bool incognito) {
    _incognitoSwitchButton->setImage(incognito ? _switchImageIncognito : _switchImageNormal, platform::ControlStateNormal);
}

// The tip belongs to private mode, so leaving that mode takes it down. The layout requested at the
// end brings the new background colour and the switch's width.
void LMTabBar::privacyModeChanged() {
    if (incognitoNow())
        showIncognitoSwitchButtonTip(_incognitoSwitchButton);
    else
        dismissIncognitoSwitchButtonTip();
    tabswitchChooseImage(incognitoNow());
    enableRecoverButton();
    setNeedsLayout();
}

std::shared_ptr<platform::View> LMTabBar::incognitoTip() { return tipState().tip; }

void LMTabBar::showIncognitoSwitchButtonTip(const std::shared_ptr<platform::Button>& button) {
    auto defaults = platform::UserDefaults::standardUserDefaults();
    // Only the presence of the key matters, not its value: the `false` stored below is enough to
    // stop later tips.
    if (!defaults->objectForKey(kFirstEnterPrivacyMode).isNull()) return;
    auto mainView = LMViewController::sharedInstance()->mainView();
    // Returns before the key is written, so the tip still gets its chance at a later switch.
    if (!mainView) return;
    dismissIncognitoSwitchButtonTip();
    // The cover fills the main view, so a tap on it dismisses the tip instead of reaching the
    // views below.
    auto cover = platform::Button::create(mainView->bounds());
    cover->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
    // The callback captures nothing and the method it calls is static, so it works even if the bar
    // that showed the tip is gone.
    cover->addTarget(
        nullptr, [](platform::Control&, platform::Event*) { dismissIncognitoSwitchButtonTip(); },
        platform::ControlEventTouchUpInside);
    auto tipImage = platform::ImageView::withImage(platform::Image::imageNamed("privacy_tips.png"));
    placeTipPicture(*tipImage, button->frame());
    // With a flexible left margin the picture keeps its distance from the right edge, where the
    // switch sits, when the main view changes width.
    tipImage->setAutoresizingMask(platform::FlexibleLeftMargin);
    tipImage->setAlpha(0);
    cover->addSubview(tipImage);
    mainView->addSubview(cover);
    // The block captures tipImage by reference, so it must run before this method returns.
    platform::ViewAnimation::animateWithDuration(0.3, [&] { tipImage->setAlpha(1); });
    tipState().tip = cover;
    tipState().picture = tipImage;
    defaults->setBool(false, kFirstEnterPrivacyMode);
    defaults->synchronize();
}

// Does nothing when no tip is up, so callers need not check first.
void LMTabBar::dismissIncognitoSwitchButtonTip() {
    auto& state = tipState();
    if (!state.tip) return;
    state.tip->removeFromSuperview();
    state.tip.reset();
    state.picture.reset();
}

// Places things from the right edge inwards. With w = 1024 and private tabs open, the switch
// starts at 980, the reopen button at 936, and the container gets the 936 points left of it;
// without private tabs the switch has no width, the button starts at 980 and the container gets
// 980.
void LMTabBar::layoutSubviews() {
    double w = bounds().width(), h = bounds().height();
    bool incognito = incognitoNow();
    _backgroundImageView->setFrame(platform::Rect(0, 0, w, h - 2));
    _backgroundImageView->setBackgroundColor(incognito ? platform::Color{0.10546875, 0.10546875, 0.10546875, 1}
                                                       : platform::Color{0.2109375, 0.2109375, 0.2109375, 1});
    bool haveIncognito = LMTabHost::sharedInstance()->haveIncognitoTabs();
    double switchWidth = haveIncognito ? 44 : 0;
    _incognitoSwitchButton->setFrame(platform::Rect(w - switchWidth, 0, switchWidth, h));
    double switchX = w - switchWidth;
    // Two points wide and starting one point early, so the line is centred on the edge between the
    // switch and the reopen button.
    _incognitoSwitchButtonVerticalLine->setFrame(platform::Rect(switchX - 1, 0, 2, h - 2));
    _incognitoSwitchButtonVerticalLine->setHidden(!haveIncognito);
    _recoverButton->setFrame(platform::Rect(switchX - 44, 2, 44, h));
    _recoverButtonVerticalLine->setFrame(platform::Rect(switchX - 44 - 1, 0, 2, h - 2));
    enableRecoverButton();
    _toobarLineView->setFrame(platform::Rect(0, h - 2, w, 2));
    _tabContainer->setFrame(platform::Rect(0, 0, std::floor(switchX - 44), h));
    // Private mode is switched on before its first tab is added, so the switch shows only at this layout: a
    // tip shown meanwhile moves under it.
    if (auto picture = tipState().picture) placeTipPicture(*picture, _incognitoSwitchButton->frame());
}

}  // namespace browser

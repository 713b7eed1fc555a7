/*
 * Implements the tappable cells of the "more" grid and its brightness slider. Each create function
 * makes the view first and then runs its set-up, which needs a shared pointer to the view for the
 * weak references in its handlers. Switch cells keep no on/off flag of their own: isOn asks a
 * shared manager, onClick flips the state there, and onShow picks the matching picture. Action
 * cells act at once or ask through an alert whose answer leads to confirmed. The slider dims the
 * screen by changing the alpha of a black view over the key window.
 */
#include "browser/settings/LMSettingGridCells.h"

#include <cmath>

#include "browser/settings/LMSettingGridViewManager.h"
#include "browser/settings/LMSettingManagerFullScreen.h"
#include "browser/settings/LMSettingManagerLockScreen.h"
#include "browser/shell/LMHelper.h"
#include "browser/shell/ModuleOperationStatistics.h"
#include "browser/tabs/LMIncognitoManager.h"
#include "browser/tabs/LMTabHost.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Touch.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace browser {

namespace {

void count(int control) { ModuleOperationStatistics::getInstance()->operationStatistics(17, control, 0); }

void closePopover() { LMSettingGridViewManager::sharedInstance()->dismissPopoverAnimated(true); }

std::string text(const std::string& key) {
    return platform::Bundle::mainBundle()->localizedStringForKey(key);
}

template <class Cell>
std::shared_ptr<Cell> makeCell(const platform::Rect& frame) {
    return platform::View::make<Cell>(frame);
}

}  // namespace

// ---------------------------------------------------------------- common

void LMSettingGridCell::setUp(const std::string& textKey) {
    _button = platform::Button::create();
    // The cell owns the button, so a strong pointer in the button's handler could keep both alive
    // for ever. With a weak one, a tap that arrives after the cell is gone does nothing.
    std::weak_ptr<platform::View> weak = sharedView();
    _button->addTarget(
        this,
        [weak](platform::Control&, platform::Event*) {
            if (auto self = std::dynamic_pointer_cast<LMSettingGridCell>(weak.lock())) self->onClick();
        },
        platform::ControlEventTouchUpInside);
    _label = platform::Label::create();
    _label->setFont(platform::Font::systemFontOfSize(12));
    _label->setTextAlignment(platform::TextAlignment::Center);
    _label->setBackgroundColor(platform::Color::clearColor());
    _label->setTextColor(platform::Color::rgb255(107, 107, 107));
    _label->setText(text(textKey));
    _label->sizeToFit();
    addSubview(_button);
    addSubview(_label);
}

void LMSettingGridCell::touchesEnded(const platform::TouchSet& touches, platform::Event* event) {
    platform::View::touchesEnded(touches, event);
    // A touch that began on the button has already acted through the button; act once per tap.
    for (const auto& touch : touches)
        if (touch->view() && touch->view() != sharedView()) return;
    // Runs once however many touches ended together. A touch that belongs to any subview, not just
    // the button, has already ended the method above.
    onClick();
}

void LMSettingGridCell::layOutWideButton() {
    double w = bounds().width(), h = bounds().height();
    // In a cell 80 points high the button spans 5 to 45 and the label 40 to 80. They share 5
    // points, where the label lies on top because setUp adds it last.
    _button->setFrame(platform::Rect(0, 5, w, h - 35 - 5));
    // Rounding down puts the label on a whole point, and its height takes up the rest: with h =
    // 75.5 it starts at 35 and is 40.5 high, so it still ends at the cell's bottom edge.
    double top = std::floor(h - 40);
    _label->setFrame(platform::Rect(0, top, w, h - top));
}

// ---------------------------------------------------------------- switch cells

std::shared_ptr<platform::Image> LMSettingSwitchCell::image(bool on) const {
    auto icon = platform::Image::imageNamed(on ? _pressedIcon : _icon);
    auto state = platform::Image::imageNamed(on ? "more_switch_on.png" : "more_switch_off.png");
    // Checked before the image context is opened, so this return leaves no context behind that
    // would need closing.
    if (!icon || !state) return nullptr;
    // The context is not opaque, so the cell's background shows around the icon, and it uses the
    // screen's scale to keep the picture sharp.
    platform::GraphicsContext::beginImageContext({60, 60}, false, platform::Screen::mainScreen()->scale());
    platform::Size i = icon->size(), s = state->size();
    // Both parts are centred across the 60 points. An icon 30 wide and 28 high is drawn at x = 15,
    // y = 0, and the switch picture then starts at y = 38, 10 points below it. Anything that
    // reaches past 60 points is cut off.
    icon->drawAtPoint({(60 - i.width) / 2, 0});
    state->drawAtPoint({(60 - s.width) / 2, i.height + 10});
    auto picture = platform::GraphicsContext::imageFromCurrentImageContext();
    platform::GraphicsContext::endImageContext();
    return picture;
}

void LMSettingSwitchCell::setUpSwitch(const std::string& icon, const std::string& pressedIcon,
                                      const std::string& textKey) {
    // The names are stored first because image() reads them, and setUp comes before setImage
    // because it creates the button.
    _icon = icon;
    _pressedIcon = pressedIcon;
    setUp(textKey);
    _image = image(false);
    _highlightedImage = image(true);
    // The button starts with the off picture without asking isOn; onShow puts in the right one.
    _button->setImage(_image, platform::ControlStateNormal);
}

void LMSettingSwitchCell::layoutSubviews() {
    double w = bounds().width(), h = bounds().height();
    // image() returns null when a picture is missing. The button then takes the size the picture
    // would have had, so there is still an area to tap.
    platform::Size size = _image ? _image->size() : platform::Size{60, 60};
    // Rounding up keeps the left edge on a whole point: a cell 95 wide with a 60-point picture
    // gives 17.5, which becomes 18.
    _button->setFrame(platform::Rect(std::ceil((w - size.width) / 2), 10, size.width, size.height));
    double top = std::floor(h - 40);
    _label->setFrame(platform::Rect(0, top, w, h - top));
}

void LMSettingSwitchCell::onShow() {
    auto wanted = isOn() ? _highlightedImage : _image;
    // Both pictures are composed once in setUpSwitch, so comparing pointers is enough to tell
    // whether the button already shows the right one.
    if (_button->imageForState(platform::ControlStateNormal) != wanted)
        _button->setImage(wanted, platform::ControlStateNormal);
}

std::shared_ptr<LMSettingViewLockScreen> LMSettingViewLockScreen::create(const platform::Rect& frame) {
    auto cell = makeCell<LMSettingViewLockScreen>(frame);
    cell->setUpSwitch("more_locked.png", "more_locked_pressed.png", "LMPopoverGridView_LockScreen");
    return cell;
}

bool LMSettingViewLockScreen::isOn() const {
    return LMSettingManagerLockScreen::sharedInstance()->isLockScreen();
}

void LMSettingViewLockScreen::onClick() {
    count(2);
    auto manager = LMSettingManagerLockScreen::sharedInstance();
    manager->setLockScreen(!manager->isLockScreen());
    // Unlocked, the interface turns to where the device already points.
    if (LMHelper::sharedInstance()->systemVersionNumber() > 499)
        platform::ViewController::attemptRotationToDeviceOrientation();
    // The popover stays open after this switch, unlike after full screen and privacy, so the new
    // picture has to appear at once.
    onShow();
}

std::shared_ptr<LMSettingViewFullScreen> LMSettingViewFullScreen::create(const platform::Rect& frame) {
    auto cell = makeCell<LMSettingViewFullScreen>(frame);
    cell->setUpSwitch("more_fullscreen.png", "more_fullscreen_pressed.png", "LMPopoverGridView_FullScreen");
    return cell;
}

bool LMSettingViewFullScreen::isOn() const {
    return LMSettingManagerFullScreen::sharedInstance()->fullScreen();
}

void LMSettingViewFullScreen::onClick() {
    count(3);
    auto manager = LMSettingManagerFullScreen::sharedInstance();
    manager->setFullScreen(!manager->fullScreen());
    // onShow reads the manager through isOn, so it has to come after the flip.
    onShow();
    closePopover();
}

void LMSettingViewFullScreen::setFullScreenEnable(bool enable) {
    _label->setEnabled(enable);
    _button->setEnabled(enable);
    // Disabling the button is not enough, because a tap beside it reaches onClick through the
    // cell's own touchesEnded.
    setUserInteractionEnabled(enable);
}

std::shared_ptr<LMSettingViewPrivacy> LMSettingViewPrivacy::create(const platform::Rect& frame) {
    auto cell = makeCell<LMSettingViewPrivacy>(frame);
    cell->setUpSwitch("more_privacy.png", "more_privacy_pressed.png", "LMPopoverGridView_Privacy");
    return cell;
}

bool LMSettingViewPrivacy::isOn() const { return LMIncognitoManager::sharedInstance()->incognito(); }

void LMSettingViewPrivacy::onClick() {
    auto incognito = LMIncognitoManager::sharedInstance();
    incognito->setIncognito(!incognito->incognito());
    onShow();
    closePopover();
}

// ---------------------------------------------------------------- action cells

void LMSettingActionCell::setUpAction(const std::string& icon, const std::string& pressedIcon,
                                      const std::string& textKey) {
    setUp(textKey);
    _button->setImage(platform::Image::imageNamed(icon), platform::ControlStateNormal);
    // Here the pressed picture belongs to the highlighted state of the button, so it shows only
    // during a press; in a switch cell it stands for "on".
    _button->setImage(platform::Image::imageNamed(pressedIcon), platform::ControlStateHighlighted);
}

void LMSettingActionCell::layoutSubviews() { layOutWideButton(); }

void LMSettingActionCell::ask(const std::string& messageKey, const std::string& cancelKey,
                              const std::string& otherKey) {
    // The cell answers its own alert, hence the cast from its view pointer to the delegate
    // interface. Each new question replaces the previous one in _alert.
    _alert = platform::AlertView::create(text("KLCommonMsg_OruLumora"), text(messageKey),
                                         std::dynamic_pointer_cast<platform::AlertViewDelegate>(sharedView()),
                                         text(cancelKey), {text(otherKey)});
    _alert->show();
}

void LMSettingActionCell::alertViewClickedButtonAtIndex(platform::AlertView& alert, long index) {
    // ask adds a single button besides cancel, so any other index means that the user agreed.
    if (index != alert.cancelButtonIndex()) confirmed();
}

std::shared_ptr<LMSettingViewHistory> LMSettingViewHistory::create(const platform::Rect& frame) {
    auto cell = makeCell<LMSettingViewHistory>(frame);
    cell->setUpAction("more_history.png", "more_history_pressed.png", "LMPopoverGridView_History");
    return cell;
}

void LMSettingViewHistory::onClick() {
    count(4);
    // This only puts the question. The answer arrives through the alert's delegate method, and the
    // history is cleared in confirmed, so the popover closes whatever the user chooses.
    ask("Clear_History_Alert_Title", "KLCommonMsg_Cancel", "KLSettingMsg_Clear_History");
    closePopover();
}

void LMSettingViewHistory::confirmed() { LMSettingManagerHistory::sharedInstance()->clearHistory(); }

std::shared_ptr<LMSettingViewCloseAllTabs> LMSettingViewCloseAllTabs::create(const platform::Rect& frame) {
    auto cell = makeCell<LMSettingViewCloseAllTabs>(frame);
    cell->setUpAction("more_closeall.png", "more_closeall_pressed.png", "LMPopoverGridView_CloseAllTabs");
    return cell;
}

void LMSettingViewCloseAllTabs::onClick() {
    count(10);
    // Open incognito tabs change only the wording of the question; confirmed makes the same call
    // in both cases.
    bool incognito = LMTabHost::sharedInstance()->haveIncognitoTabs();
    ask(incognito ? "Close_All_Tabs_Msg_Incognito" : "Close_All_Tabs_Msg", "KLCommonMsg_NO",
        "KLCommonMsg_YES");
    closePopover();
}

void LMSettingViewCloseAllTabs::confirmed() { LMTabHost::sharedInstance()->closeAllTabs(); }

std::shared_ptr<LMSettingViewNewIncognitoTab> LMSettingViewNewIncognitoTab::create(
    const platform::Rect& frame) {
    auto cell = makeCell<LMSettingViewNewIncognitoTab>(frame);
    cell->setUpAction("more_privacy.png", "more_privacy_pressed.png", "LMPopoverGridView_NewIncognitoTab");
    return cell;
}

void LMSettingViewNewIncognitoTab::onClick() {
    count(5);
    auto incognito = LMIncognitoManager::sharedInstance();
    // The mode is switched on before the tab is added, and left alone if it is already on. Unlike
    // the privacy switch, this cell never turns it off.
    if (!incognito->incognito()) incognito->setIncognito(true);
    LMTabHost::sharedInstance()->addIncognitoBlankTab();
    closePopover();
}

// ---------------------------------------------------------------- brightness

std::shared_ptr<LMSettingViewBrightness> LMSettingViewBrightness::create(const platform::Rect& frame) {
    auto cell = makeCell<LMSettingViewBrightness>(frame);
    cell->initEx();
    return cell;
}

void LMSettingViewBrightness::initEx() {
    auto defaults = platform::UserDefaults::standardUserDefaults();
    // A missing number reads as 0, which would give the overlay an alpha of 1 - 0 = 1 and black
    // out the window. Storing 1.0 first makes full brightness the starting value.
    if (defaults->objectForKey(kBrightnessKey).isNull()) defaults->setDouble(1.0, kBrightnessKey);
    double stored = defaults->doubleForKey(kBrightnessKey);
    auto window = platform::Application::sharedApplication()->keyWindow();
    // The overlay is made even without a key window, because onShow and onBrightnessHandle use it
    // without a null check.
    _alphaView = platform::View::create(window ? window->bounds() : platform::Rect(0, 0, 768, 1024));
    _alphaView->setBackgroundColor(platform::Color::blackColor());
    _alphaView->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
    // The overlay covers the whole window, so it has to let touches through to the views below.
    _alphaView->setUserInteractionEnabled(false);
    // Brightness and overlay alpha add up to 1: a stored 0.8 gives a black layer with alpha 0.2.
    _alphaView->setAlpha(1 - stored);
    if (window) window->addSubview(_alphaView);

    _brightness = platform::Slider::create(platform::Rect(20, 20, 242, 10));
    // With 0.5 as the lowest value the slider can raise the overlay's alpha to 0.5 at most, so the
    // user cannot drag the screen to black and lose sight of the slider.
    _brightness->setMinimumValue(0.5);
    _brightness->setMaximumValue(1.0);
    _brightness->setMinimumValueImage(platform::Image::imageNamed("brightness_reduce.png"));
    _brightness->setMaximumValueImage(platform::Image::imageNamed("brightness_plus.png"));
    _brightness->setThumbImage(platform::Image::imageNamed("brightness_handle.png"),
                               platform::ControlStateNormal);
    _brightness->setThumbImage(platform::Image::imageNamed("brightness_handle_pressed.png"),
                               platform::ControlStateHighlighted);
    // The end caps of 12 and 4 points keep their shape while the rest stretches to the track's
    // length. Without the picture the slider keeps its default track.
    if (auto track = platform::Image::imageNamed("brightness_min_track.png"))
        _brightness->setMinimumTrackImage(track->stretchableImage(12, 4), platform::ControlStateNormal);
    if (auto track = platform::Image::imageNamed("brightness_max_track.png"))
        _brightness->setMaximumTrackImage(track->stretchableImage(12, 4), platform::ControlStateNormal);
    // Taken from the overlay rather than from the defaults, so the handle agrees with the dimming
    // on screen; onShow does the same.
    _brightness->setValue(1 - _alphaView->alpha());
    std::weak_ptr<platform::View> weak = sharedView();
    _brightness->addTarget(
        this,
        [weak](platform::Control&, platform::Event*) {
            if (auto self = std::static_pointer_cast<LMSettingViewBrightness>(weak.lock()))
                self->onBrightnessHandle();
        },
        platform::ControlEventValueChanged);
    // Dragging only changes the overlay. Counting and saving wait until the finger lifts, on or
    // off the slider, so the defaults are written once per drag and not at each step.
    _brightness->addTarget(
        this,
        [weak](platform::Control&, platform::Event*) {
            if (auto self = std::static_pointer_cast<LMSettingViewBrightness>(weak.lock()))
                self->doStatistic();
        },
        platform::ControlEventTouchUpInside | platform::ControlEventTouchUpOutside);
    addSubview(_brightness);
}

void LMSettingViewBrightness::onShow() { _brightness->setValue(1 - _alphaView->alpha()); }

void LMSettingViewBrightness::onBrightnessHandle() { _alphaView->setAlpha(1 - _brightness->value()); }

void LMSettingViewBrightness::doStatistic() {
    count(9);
    auto defaults = platform::UserDefaults::standardUserDefaults();
    defaults->setDouble(_brightness->value(), kBrightnessKey);
    defaults->synchronize();
}

}  // namespace browser

/*
 * Draws one tab and turns touches on it into delegate calls. Changes of style or selection pick
 * new images and colours at once, while the loading state and the close button's width are worked
 * into the frames by layoutSubviews. A tap on the body passes gestureRecognizerShouldBegin and
 * then gestureRecognized; a tap on the close button goes to close(). Both paths end in
 * tabTappedWithTapCount, and the delegate, held weakly, decides what happens to the tab.
 */
#include "browser/tabs/LMTab.h"

#include <cmath>
#include <map>

#include "browser/shell/ModuleOperationStatistics.h"
#include "browser/tabs/LMTabBadge.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace browser {

namespace {

// The stretchable tab images, loaded once and shared by every tab.
std::shared_ptr<platform::Image> tabImage(const std::string& name, int cap) {
    // Entries are keyed by name alone, so `cap` counts only when a name is first loaded, and a
    // name must go with one cap throughout. A failed load leaves a null entry and is tried again
    // on the next call.
    static std::map<std::string, std::shared_ptr<platform::Image>> cache;
    auto& image = cache[name];
    if (!image)
        if (auto plain = platform::Image::imageNamed(name)) image = plain->stretchableImage(cap, 0);
    return image;
}

const platform::Color kTitleColor{0.282, 0.301, 0.345, 1};

}  // namespace

void LMTab::initWithFrame(const platform::Rect& frame) {
    platform::View::initWithFrame(frame);
    setBackgroundColor(std::nullopt);
    _backgrounView = platform::ImageView::create(bounds());
    _backgrounView->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
    addSubview(_backgrounView);
    _titleLabel = platform::Label::create();
    _titleLabel->setFont(platform::Font::systemFontOfSize(14));
    _titleLabel->setBackgroundColor(std::nullopt);
    _titleLabel->setText(platform::Bundle::mainBundle()->localizedStringForKey("LMWebLoadingMsg"));
    addSubview(_titleLabel);
    // The tab owns the recogniser and the button, which own these callbacks; a strong pointer in
    // them would form a cycle and keep the tab alive.
    std::weak_ptr<platform::View> weak = sharedView();
    _tapGestureRecognizer = platform::TapGestureRecognizer::create([weak](platform::GestureRecognizer& r) {
        if (auto self = std::static_pointer_cast<LMTab>(weak.lock())) self->gestureRecognized(r);
    });
    _tapGestureRecognizer->setDelegate(std::static_pointer_cast<LMTab>(sharedView()));
    addGestureRecognizer(_tapGestureRecognizer);
    _closeButton = platform::Button::create();
    // With _showCloseButton false the layout gives the button zero width, and clipping then keeps
    // its image from being drawn.
    _closeButton->setClipsToBounds(true);
    _closeButton->setImage(platform::Image::imageNamed("button_close_tab.png"), platform::ControlStateNormal);
    _closeButton->setImage(platform::Image::imageNamed("button_close_tab_pressed.png"),
                           platform::ControlStateHighlighted);
    _closeButton->addTarget(
        this,
        [weak](platform::Control&, platform::Event*) {
            if (auto self = std::static_pointer_cast<LMTab>(weak.lock())) self->close();
        },
        platform::ControlEventTouchUpInside);
    addSubview(_closeButton);
    _logoView = platform::ImageView::create();
    addSubview(_logoView);
    _loadingView = platform::ActivityIndicatorView::withStyle(platform::ActivityIndicatorViewStyle::Gray);
    _loadingView->setFrame(platform::Rect(0, 0, 16, 16));
    _loadingView->setHidesWhenStopped(true);
    addSubview(_loadingView);
    _badge = LMTabBadge::create(platform::Rect(0, 0, 30, LMTabBadge::suggestedHeight()));
    _badge->setHidden(true);
    addSubview(_badge);
    // Must come after the subviews are made: it uses the background and the title and, through
    // updateCloseButton, the close button.
    chooseImage();
}

void LMTab::setSelected(bool selected) {
    _selected = selected;
    chooseImage();
}

void LMTab::setStyle(int style) {
    _style = style;
    chooseImage();
}

// Acts through the layout width, 40 or 0, whereas updateCloseButton acts through hiding; the
// button shows only when both allow it.
void LMTab::setShowCloseButton(bool show) {
    _showCloseButton = show;
    setNeedsLayout();
}

// Styles 1 and 3 share their images; they differ in the unselected title, white against dark, and
// in the close button, which style 1 hides. Style 2 differs from the default only while
// unselected. A value other than 1, 2 or 3 gets the default look.
void LMTab::chooseImage() {
    const platform::Color white = platform::Color::whiteColor();
    const platform::Color light{239 / 255.0, 239 / 255.0, 239 / 255.0, 1};
    switch (_style) {
        case 1:
            _backgrounView->setImage(_selected ? tabImage("tabbar_highlighted_ellipse.png", 32)
                                               : tabImage("tabbar_ellipse.png", 32));
            _titleLabel->setTextColor(_selected ? kTitleColor : white);
            break;
        case 2:
            _backgrounView->setImage(_selected ? tabImage("tab_item_on.png", 27)
                                               : tabImage("tab_item_off_incognito.png", 27));
            _titleLabel->setTextColor(_selected ? kTitleColor : light);
            break;
        case 3:
            _backgrounView->setImage(_selected ? tabImage("tabbar_highlighted_ellipse.png", 32)
                                               : tabImage("tabbar_ellipse.png", 32));
            _titleLabel->setTextColor(kTitleColor);
            break;
        default:
            _backgrounView->setImage(_selected ? tabImage("tab_item_on.png", 27) : tabImage("tab_item_off.png", 27));
            _titleLabel->setTextColor(kTitleColor);
            break;
    }
    updateCloseButton();
}

void LMTab::setStartScrolledOut(bool out) {
    if (out == _startScrolledOut) return;
    _startScrolledOut = out;
    updateCloseButton();
}

// Hiding does not free the space: layoutSubviews still reserves the button's width, so the title
// keeps its size when the tab scrolls out.
void LMTab::updateCloseButton() { _closeButton->setHidden(_style == 1 || _startScrolledOut); }

void LMTab::startLoadingAnimation() {
    _logoView->setHidden(true);
    _loadingView->setHidden(false);
    _loadingView->startAnimating();
    setNeedsLayout();
}

// The logo is unhidden here even if it has no image; the layout requested below hides it again in
// that case.
void LMTab::stopLoadingAnimation() {
    _loadingView->stopAnimating();
    _loadingView->setHidden(true);
    _logoView->setHidden(false);
    setNeedsLayout();
}

bool LMTab::isLoadingAnimating() const { return _loadingView->isAnimating(); }

// Returns false only when no badge exists yet; otherwise it passes on the result of display, which
// is true.
bool LMTab::showBadge(unsigned count) {
    if (!_badge) return false;
    _badge->setHidden(false);
    return _badge->display(count);
}

bool LMTab::hideBadge() {
    _badge->setHidden(true);
    return true;
}

// Dims the background alone; the title, icon and badge keep their full strength.
void LMTab::shadow(bool shadow) { _backgrounView->setAlpha(shadow ? 0.5 : 1.0); }

void LMTab::layoutSubviews() {
    double w = bounds().width(), h = bounds().height();
    _badge->setFrame(platform::Rect(14, 0, w - 14, LMTabBadge::suggestedHeight()));
    // Rounded down to a whole point: a height of 34 gives 9, and 35 also gives 9 instead of 9.5.
    double iconY = std::floor((h - 16) / 2);
    bool loading = _loadingView->isAnimating();
    bool icon = loading || _logoView->image();
    if (loading) _loadingView->setFrame(platform::Rect(25, iconY, 16, 16));
    // Settles the logo's visibility from the current state, so an image set or removed since the
    // last layout is taken into account.
    _logoView->setHidden(loading || !_logoView->image());
    if (_logoView->image()) _logoView->setFrame(platform::Rect(25, iconY, 16, 16));
    // In a tab 220 wide with the close button, an icon puts the title at 51 with 117 points left
    // for it; without an icon it starts at 25 and gets 143.
    double titleX = icon ? 16 + 35 : kTitleX;
    double d = _showCloseButton ? 40 : 0;
    _closeButton->setFrame(platform::Rect(w - 12 - d, 0, d, h));
    // Below 103 points, with both icon and button, the remaining width would be negative, so it is
    // held at 0.
    _titleLabel->setFrame(platform::Rect(titleX, 0, std::max(0.0, w - 12 - d - titleX), h));
}

// Refuses taps that fall on the close button, so one touch cannot both show the tab and close it.
// The location is taken in this view's coordinates, the same ones the button's frame uses.
bool LMTab::gestureRecognizerShouldBegin(platform::GestureRecognizer& recognizer) {
    return !_closeButton->frame().containsPoint(recognizer.locationInView(this));
}

void LMTab::gestureRecognized(platform::GestureRecognizer& recognizer) {
    ModuleOperationStatistics::getInstance()->operationStatistics(3, 2, 0);
    if (recognizer.state() != platform::GestureRecognizerStateRecognized) return;
    // Sends the number of touches, at least 1: a one-finger tap asks to show the tab, while a
    // two-finger tap sends 2, the value for closing.
    if (auto d = delegate()) d->tabTappedWithTapCount(*this, static_cast<int>(std::max<size_t>(1, recognizer.numberOfTouches())));
}

// The tab does not remove itself; it sends the closing count and leaves the rest to the delegate.
void LMTab::close() {
    ModuleOperationStatistics::getInstance()->operationStatistics(3, 1, 0);
    if (auto d = delegate()) d->tabTappedWithTapCount(*this, 2);
}

}  // namespace browser

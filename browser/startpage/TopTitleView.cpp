/*
 * Builds a fixed row of a message and three buttons over a stretched background, then re-places
 * the buttons from the right edge at each layout. Visibility is nothing but the view's alpha: show
 * and hide both go through one fade helper, and show also starts a one-shot timer that ends in a
 * hide. Taps go straight to a weakly held delegate and leave the bar's own alpha and timer alone,
 * so hiding after a tap is up to the delegate. The timer is the one piece of state shared between
 * show, its own callback and the destructor.
 */
#include "browser/startpage/TopTitleView.h"

#include "browser/shell/categories/ColorHex.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewAnimation.h"

namespace browser {

namespace {

const std::string kImages = "StartViewResources.bundle/Images/MostVisit_related/";

// Yields null when the image is missing, so the caller sets an empty background instead of calling
// through a null pointer.
std::shared_ptr<platform::Image> stretched(const std::string& name, int left, int top) {
    auto image = platform::Image::imageNamed(kImages + name);
    return image ? image->stretchableImage(left, top) : nullptr;
}

std::shared_ptr<platform::Button> textButton(const std::string& title, const platform::Rect& frame) {
    auto button = platform::Button::buttonWithType(platform::ButtonType::Custom);
    button->setFrame(frame);
    button->setTitle(title, platform::ControlStateNormal);
    button->setTitleColor(platform::Color::blackColor(), platform::ControlStateNormal);
    button->setTitleColor(platform::Color::blackColor(), platform::ControlStateHighlighted);
    button->titleLabel()->setFont(platform::Font::systemFontOfSize(14));
    button->setBackgroundImage(stretched("mv_undo_button.png", 5, 15), platform::ControlStateNormal);
    button->setBackgroundImage(stretched("mv_undo_button_pressed.png", 5, 15),
                               platform::ControlStateHighlighted);
    return button;
}

}  // namespace

TopTitleView::~TopTitleView() {
    // Stops a countdown that is still pending, so the timer does not outlive the bar for the rest
    // of its 20 seconds.
    if (_timer) _timer->invalidate();
}

void TopTitleView::initWithFrame(const platform::Rect& frame) {
    platform::View::initWithFrame(frame);
    _bg = platform::ImageView::create(bounds());
    _bg->setImage(stretched("mv_undo_bg.png", 9, 21));
    _bg->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
    _bg->layerPointer()->setCornerRadius(3);
    _bg->setClipsToBounds(true);
    addSubview(_bg);

    _msg = platform::Label::create(platform::Rect(18, 0, 120, 42));
    _msg->setFont(platform::Font::systemFontOfSize(14));
    // The parser returns an optional; black stands in if the hex text is not accepted.
    _msg->setTextColor(ColorHex::colorForHex("342908").value_or(platform::Color::blackColor()));
    _msg->setBackgroundColor(platform::Color::clearColor());
    _msg->setText("已隐藏该记录。");
    addSubview(_msg);

    _undo = textButton("撤消", platform::Rect(320, 5, 70, 32));
    _undo->addTarget(
        this, [this](platform::Control&, platform::Event*) { onUndo(); },
        platform::ControlEventTouchUpInside);
    addSubview(_undo);
    _restore = textButton("全部恢复", platform::Rect(391, 5, 85, 32));
    _restore->addTarget(
        this, [this](platform::Control&, platform::Event*) { onRestore(); },
        platform::ControlEventTouchUpInside);
    addSubview(_restore);

    _close = platform::Button::buttonWithType(platform::ButtonType::Custom);
    _close->setFrame(platform::Rect(482, 9, 24, 24));
    _close->setAutoresizingMask(platform::FlexibleLeftMargin);
    _close->setImage(platform::Image::imageNamed(kImages + "mv_undo_close.png"),
                     platform::ControlStateNormal);
    _close->setImage(platform::Image::imageNamed(kImages + "mv_undo_close_pressed.png"),
                     platform::ControlStateHighlighted);
    _close->addTarget(
        this, [this](platform::Control&, platform::Event*) { onClose(); },
        platform::ControlEventTouchUpInside);
    addSubview(_close);
}

void TopTitleView::layoutSubviews() {
    platform::View::layoutSubviews();
    // The close button is the last one made in initWithFrame, so once it exists the background and
    // the other two buttons exist as well.
    if (!_close) return;  // still being built
    double w = bounds().width(), h = bounds().height();
    _bg->setFrame(bounds());
    // Keeps the button's size and centres it vertically: in a bar 42 high, a 32-high button gets y
    // = 5 and the 24-high close button y = 9.
    auto place = [h](const std::shared_ptr<platform::Button>& button, double x) {
        platform::Size size = button->frame().size;
        button->setFrame(platform::Rect(x, (h - size.height) / 2, size.width, size.height));
    };
    place(_close, w - _close->frame().width() - 5);
    // The offsets are fixed and count on the widths given at creation. With w = 511, close starts
    // at 482, restore spans 385 to 470 and undo 299 to 369, so a wider title button needs new
    // offsets here.
    place(_restore, w - 126);
    place(_undo, w - 212);
}

void TopTitleView::fadeTo(double alpha, bool animated) {
    if (!animated) {
        setAlpha(alpha);
        return;
    }
    // The animation block holds a strong reference, so the view stays alive for as long as the
    // block does.
    auto self = sharedView();
    platform::ViewAnimation::animateWithDuration(kFadeSeconds, 0, platform::ViewAnimationOptionCurveLinear,
                                                 [self, alpha] { self->setAlpha(alpha); }, {});
}

void TopTitleView::show(bool animated) {
    fadeTo(1, animated);
    // Drops the earlier countdown; otherwise a bar shown again after 15 seconds would fade 5
    // seconds later.
    if (_timer) _timer->invalidate();
    // A weak reference lets the bar be destroyed while the countdown runs; the callback then finds
    // nothing to lock and does nothing.
    std::weak_ptr<platform::View> weak = sharedView();
    _timer = platform::Timer::scheduledTimer(kAutoHideSeconds, false, [weak](platform::Timer&) {
        if (auto self = std::static_pointer_cast<TopTitleView>(weak.lock())) self->onTimer();
    });
}

// Leaves the countdown running; when it fires, onTimer sees an alpha of 0 and skips the second
// fade.
void TopTitleView::hide(bool animated) { fadeTo(0, animated); }

void TopTitleView::onTimer() {
    // The timer does not repeat, so it is spent here; clearing it keeps show and the destructor
    // from invalidating it again.
    _timer.reset();
    if (alpha() > 0) hide(true);
}

void TopTitleView::onUndo() {
    if (auto d = _delegate.lock()) d->undo();
}
void TopTitleView::onRestore() {
    if (auto d = _delegate.lock()) d->restore();
}
void TopTitleView::onClose() {
    if (auto d = _delegate.lock()) d->close();
}

}  // namespace browser

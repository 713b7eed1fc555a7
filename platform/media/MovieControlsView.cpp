/*
 * Builds two translucent bars over a movie picture and reports button presses through the onDone
 * and onPlayPause callbacks, holding no playback state itself. The owner pushes times and the
 * playing flag in through update. Whether the bars are shown is kept in the bottom bar's hidden
 * flag alone: toggle flips it, and the top bar follows it in the full-screen style.
 */
#include "platform/media/MovieControlsView.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "platform/foundation/Bundle.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Label.h"

namespace platform {
namespace {

constexpr double kTopBar = 44, kBottomBar = 50;

// Fractions are cut off, and hours appear from 3600 seconds on: 75.9 gives "1:15", 3725 gives
// "1:02:05". Negative, infinite and NaN times read "0:00".
std::string clockText(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0) seconds = 0;
    auto total = static_cast<long>(seconds);
    char text[32];
    if (total >= 3600)
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
    else
        std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
    return text;
}

std::shared_ptr<Button> barButton(const std::string& title) {
    auto button = Button::create();
    button->setTitle(title, ControlStateNormal);
    button->setTitleColor(Color::whiteColor(), ControlStateNormal);
    button->setTitleColor(Color::lightGrayColor(), ControlStateHighlighted);
    button->titleLabel()->setFont(Font::boldSystemFontOfSize(15));
    button->setBackgroundColor(Color::colorWithWhite(0.25, 0.9));
    return button;
}

std::shared_ptr<Label> timeLabel(TextAlignment alignment) {
    auto label = Label::create();
    label->setTextColor(Color::whiteColor());
    label->setFont(Font::systemFontOfSize(14));
    label->setTextAlignment(alignment);
    label->setBackgroundColor(Color::clearColor());
    return label;
}

}  // namespace

void MovieControlsView::initWithFrame(const Rect& frame) {
    View::initWithFrame(frame);
    setBackgroundColor(Color::clearColor());
    _top = View::create();
    _top->setBackgroundColor(Color::colorWithWhite(0, 0.6));
    _bottom = View::create();
    _bottom->setBackgroundColor(Color::colorWithWhite(0, 0.6));
    _done = barButton(Bundle::systemText("Done"));
    _done->addTarget(this, [this](Control&, Event*) {
        if (onDone) onDone();
    }, ControlEventTouchUpInside);
    _play = barButton(Bundle::systemText("Pause"));
    _play->addTarget(this, [this](Control&, Event*) {
        if (onPlayPause) onPlayPause();
    }, ControlEventTouchUpInside);
    _elapsed = timeLabel(TextAlignment::Left);
    _remaining = timeLabel(TextAlignment::Right);
    _top->addSubview(_done);
    _top->addSubview(_elapsed);
    _top->addSubview(_remaining);
    _bottom->addSubview(_play);
    addSubview(_top);
    addSubview(_bottom);
    // A tap on the picture (not on a shown bar) shows or hides the bars; the buttons keep their touches.
    auto tap = TapGestureRecognizer::create([this](GestureRecognizer& sender) {
        // Hidden bars are left out of the test, so a tap where a bar would be brings the bars
        // back.
        Point p = sender.locationInView(this);
        bool onBar = (!_bottom->isHidden() && _bottom->frame().containsPoint(p)) ||
                     (!_top->isHidden() && _top->frame().containsPoint(p));
        if (!onBar) toggle();
    });
    tap->setCancelsTouchesInView(false);
    addGestureRecognizer(tap);
    // Fills the labels with zero times and replaces the "Pause" title given above with "Play".
    update(0, 0, false);
}

void MovieControlsView::layoutSubviews() {
    Rect b = bounds();
    // Repeated here because setFullscreenStyle only asks for a layout; the top bar changes with
    // that pass.
    _top->setHidden(!_fullscreen || _bottom->isHidden());
    _top->setFrame(Rect(0, 0, b.width(), kTopBar));
    _done->setFrame(Rect(8, 7, 64, 30));
    _elapsed->setFrame(Rect(84, 7, 70, 30));
    _remaining->setFrame(Rect(b.width() - 78, 7, 70, 30));
    _bottom->setFrame(Rect(0, b.height() - kBottomBar, b.width(), kBottomBar));
    // Centred across, with 8 points above and below: the 50-point bar leaves a button 34 high.
    _play->setFrame(Rect((b.width() - 80) / 2, 8, 80, kBottomBar - 16));
}

void MovieControlsView::setFullscreenStyle(bool fullscreen) {
    _fullscreen = fullscreen;
    setNeedsLayout();
}

// At time 30.5 of 90 the labels read "0:30" and "-0:59". An unknown duration of 0, or a time past
// the end, gives "-0:00" instead of a negative count.
void MovieControlsView::update(double time, double duration, bool playing) {
    _elapsed->setText(clockText(time));
    _remaining->setText("-" + clockText(duration > time ? duration - time : 0));
    _play->setTitle(Bundle::systemText(playing ? "Pause" : "Play"), ControlStateNormal);
}

void MovieControlsView::toggle() {
    // The bottom bar must flip first, since the next line reads its new state.
    _bottom->setHidden(!_bottom->isHidden());
    _top->setHidden(!_fullscreen || _bottom->isHidden());
}

bool MovieControlsView::barsShown() const { return !_bottom->isHidden(); }

}  // namespace platform

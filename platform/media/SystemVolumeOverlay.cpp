/*
 * Turns a volume button press into a new system volume and, when no volume view is in a window, a
 * brief overlay in the key window. The overlay's views are built on the first show and reused
 * after that. Each show resizes the level, centres the overlay in front and restarts the hide
 * timer.
 */
#include "platform/media/SystemVolumeOverlay.h"

#include <algorithm>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Singletons.h"
#include "platform/media/AudioSession.h"
#include "platform/media/VolumeView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"

namespace platform {

namespace {

constexpr double kSide = 160;
constexpr double kBarWidth = 120;
constexpr double kBarHeight = 8;

struct OverlayState {
    std::shared_ptr<View> overlay;
    std::shared_ptr<View> level;
    std::uint64_t hideTask = 0;
    // A pending hide is cancelled and the overlay leaves its window along with the state.
    ~OverlayState() {
        if (hideTask) RunLoop::main().cancel(hideTask);
        if (overlay) overlay->removeFromSuperview();
    }
};

std::shared_ptr<OverlayState> state() { return Singletons::get<OverlayState>(); }

void show(float volume) {
    auto app = Application::sharedApplication();
    auto window = app->keyWindow();
    if (!window) return;
    auto s = state();
    if (!s->overlay) {
        s->overlay = View::create(Rect(0, 0, kSide, kSide));
        s->overlay->setBackgroundColor(Color::colorWithWhite(0, 0.75));
        s->overlay->layer().setCornerRadius(12);
        s->overlay->setUserInteractionEnabled(false);
        auto track = View::create(Rect((kSide - kBarWidth) / 2, kSide - 30, kBarWidth, kBarHeight));
        track->setBackgroundColor(Color::colorWithWhite(0.35));
        s->overlay->addSubview(track);
        s->level = View::create(Rect(0, 0, 0, kBarHeight));
        s->level->setBackgroundColor(Color::whiteColor());
        track->addSubview(s->level);
    }
    // The level fills the track from the left: a volume of 0.5 gives 120 * 0.5 = 60.
    s->level->setFrame(Rect(0, 0, kBarWidth * std::clamp(volume, 0.0f, 1.0f), kBarHeight));
    if (s->overlay->window() != window) window->addSubview(s->overlay);
    const Rect bounds = window->bounds();
    s->overlay->setCenter(Point{bounds.midX(), bounds.midY()});
    window->bringSubviewToFront(s->overlay.get());
    // Without this, the timer of an earlier press would hide the overlay too soon after the latest
    // one.
    if (s->hideTask) RunLoop::main().cancel(s->hideTask);
    // Weak, so a waiting task does not keep the state alive.
    std::weak_ptr<OverlayState> weak = s;
    s->hideTask = RunLoop::main().postAfter(SystemVolumeOverlay::kShownSeconds, [weak] {
        auto held = weak.lock();
        if (!held) return;
        // The task has run: zero keeps the next show and the destructor from cancelling it.
        held->hideTask = 0;
        if (held->overlay) held->overlay->removeFromSuperview();
    });
}

}  // namespace

void SystemVolumeOverlay::volumeButtonPressed(bool up) {
    const float volume = std::clamp(SystemVolume::volume() + (up ? kStep : -kStep), 0.0f, 1.0f);
    SystemVolume::setVolume(volume);
    if (!VolumeView::isAnyInWindow()) show(volume);
}

std::shared_ptr<View> SystemVolumeOverlay::shownOverlay() {
    auto s = state();
    // Hiding keeps the view for reuse, so having a superview is what tells that it is shown.
    return s->overlay && s->overlay->superview() ? s->overlay : nullptr;
}

}  // namespace platform

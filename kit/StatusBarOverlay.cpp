/*
 * Puts one shared message view over the key window where the status bar is, and takes it out again
 * on hide. Each message goes through show, which sets the text, attaches the view to the current
 * key window and places it for the present orientation, sliding it in when asked. A generation
 * counter, raised by each show, ties a timed hide to its own message. An orientation observer,
 * added once, places the view again while it is shown.
 */
#include "kit/StatusBarOverlay.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Singletons.h"
#include "platform/ui/Application.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/ViewAnimation.h"
#include "platform/ui/Window.h"

namespace kit {

namespace {
constexpr double kAnimationSeconds = 0.3;
constexpr double kBarHeight = 20;
}

std::shared_ptr<StatusBarOverlay> StatusBarOverlay::sharedInstance() {
    // Only a starting frame; show places the view by the real screen and orientation.
    return platform::Singletons::get<StatusBarOverlay>(
        [] { return platform::View::make<StatusBarOverlay>(platform::Rect(0, 0, 768, 20)); });
}

StatusBarOverlay::~StatusBarOverlay() {
    if (_followsTurns) platform::NotificationCenter::defaultCenter()->removeObserversOwnedBy(this);
}

void StatusBarOverlay::initWithFrame(const platform::Rect& frame) {
    platform::View::initWithFrame(frame);
    setBackgroundColor(platform::Color::blackColor());
    // message and show use the label without a check, so this has to run before either of them.
    _label = platform::Label::create(bounds());
    _label->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
    _label->setTextColor(platform::Color::whiteColor());
    _label->setBackgroundColor(platform::Color::clearColor());
    _label->setFont(platform::Font::boldSystemFontOfSize(12));
    _label->setTextAlignment(platform::TextAlignment::Center);
    addSubview(_label);
    setHidden(true);
}

std::string StatusBarOverlay::message() const { return _label->text(); }

// The status bar's place in the interface as the person sees it.
platform::Rect StatusBarOverlay::barFrame() {
    auto o = platform::Application::sharedApplication()->statusBarOrientation();
    platform::Size screen = platform::Screen::mainScreen()->bounds().size;
    // The screen's size is taken as upright, so landscape uses its height as the bar's width: a
    // 768 by 1024 screen gives a bar 1024 wide.
    return platform::Rect(0, 0, platform::isLandscape(o) ? screen.height : screen.width, kBarHeight);
}

void StatusBarOverlay::place(const platform::Rect& frame) {
    platform::ViewController::placeInInterface(
        *this, frame, platform::Application::sharedApplication()->statusBarOrientation());
}

void StatusBarOverlay::show(const std::string& message) {
    ++_generation;
    if (_historyEnabled) _history.push_back(message);
    _label->setText(message);
    auto window = platform::Application::sharedApplication()->keyWindow();
    // Without a key window nothing is displayed, but the text, the history and the generation have
    // already changed.
    if (!window) return;
    if (superview().get() != window.get()) window->addSubview(sharedView());
    window->bringSubviewToFront(this);
    setHidden(false);
    _shown = true;
    // The status bar's place turns with the interface, however many turns it took, so the message
    // stands upright where the status bar is.
    if (!_followsTurns) {
        // Set once and kept through hide, so repeated messages don't add more observers. That is
        // why the observer itself checks _shown.
        _followsTurns = true;
        std::weak_ptr<platform::View> weak = sharedView();
        platform::NotificationCenter::defaultCenter()->addObserver(
            platform::ApplicationDidChangeStatusBarOrientationNotification, nullptr,
            [weak](const platform::Notification&) {
                auto self = std::static_pointer_cast<StatusBarOverlay>(weak.lock());
                if (self && self->_shown) self->place(barFrame());
            },
            this);
    }
    const platform::Rect bar = barFrame();
    if (_animation == StatusBarOverlayAnimation::FallDown) {
        // Starts just above the screen, from y -20 to 0, and must be placed before the animation
        // so that the fall begins there.
        place(platform::Rect(bar.x(), -bar.height(), bar.width(), bar.height()));
        std::weak_ptr<platform::View> weak = sharedView();
        platform::ViewAnimation::animateWithDuration(kAnimationSeconds, [weak, bar] {
            if (auto self = std::static_pointer_cast<StatusBarOverlay>(weak.lock())) self->place(bar);
        });
    } else {
        place(bar);
    }
}

void StatusBarOverlay::postMessage(const std::string& message) { show(message); }

void StatusBarOverlay::postMessage(const std::string& message, double duration) {
    show(message);
    std::weak_ptr<platform::View> weak = sharedView();
    // Read after show has raised it. If message 1 is posted for 5 seconds and message 2 follows at
    // 3, the first timer finds generation 2 instead of 1 and leaves the new message up.
    std::uint64_t generation = _generation;
    platform::RunLoop::main().postAfter(duration, [weak, generation] {
        auto self = std::static_pointer_cast<StatusBarOverlay>(weak.lock());
        if (self && self->_generation == generation) self->hide();
    });
}

void StatusBarOverlay::hide() {
    // The label keeps its text, so message still answers the last one after hiding.
    _shown = false;
    setHidden(true);
    removeFromSuperview();
}

}  // namespace kit

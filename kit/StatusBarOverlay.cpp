#include "kit/StatusBarOverlay.h"

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Singletons.h"
#include "platform/ui/Application.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewAnimation.h"
#include "platform/ui/Window.h"

namespace kit {

namespace {
constexpr double kAnimationSeconds = 0.3;
}

std::shared_ptr<StatusBarOverlay> StatusBarOverlay::sharedInstance() {
    return platform::Singletons::get<StatusBarOverlay>(
        [] { return platform::View::make<StatusBarOverlay>(platform::Rect(0, 0, 768, 20)); });
}

void StatusBarOverlay::initWithFrame(const platform::Rect& frame) {
    platform::View::initWithFrame(frame);
    setBackgroundColor(platform::Color::blackColor());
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

void StatusBarOverlay::show(const std::string& message) {
    ++_generation;
    if (_historyEnabled) _history.push_back(message);
    _label->setText(message);
    auto window = platform::Application::sharedApplication()->keyWindow();
    if (!window) return;
    platform::Rect bar(0, 0, window->bounds().width(), 20);
    if (superview().get() != window.get()) window->addSubview(sharedView());
    window->bringSubviewToFront(this);
    setHidden(false);
    _shown = true;
    if (_animation == StatusBarOverlayAnimation::FallDown) {
        setFrame(platform::Rect(bar.x(), -bar.height(), bar.width(), bar.height()));
        std::weak_ptr<platform::View> weak = sharedView();
        platform::ViewAnimation::animateWithDuration(kAnimationSeconds, [weak, bar] {
            if (auto self = weak.lock()) self->setFrame(bar);
        });
    } else {
        setFrame(bar);
    }
}

void StatusBarOverlay::postMessage(const std::string& message) { show(message); }

void StatusBarOverlay::postMessage(const std::string& message, double duration) {
    show(message);
    std::weak_ptr<platform::View> weak = sharedView();
    std::uint64_t generation = _generation;
    platform::RunLoop::main().postAfter(duration, [weak, generation] {
        auto self = std::static_pointer_cast<StatusBarOverlay>(weak.lock());
        if (self && self->_generation == generation) self->hide();
    });
}

void StatusBarOverlay::hide() {
    _shown = false;
    setHidden(true);
    removeFromSuperview();
}

}  // namespace kit

/*
 * Brings short messages from any thread to the main one and shows them there. Each request becomes
 * a task that runs at once, is posted or is delayed; the task records the toast and then hands it
 * to the message panel or builds a label on the key window. One lock guards the history, the
 * current label and its generation number, and view calls are made outside it.
 */
#include "vexo/member/VXToastCenter.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Singletons.h"
#include "platform/ui/Application.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "vexo/uikit/RDProgressHUD.h"

namespace vexo {

std::shared_ptr<VXToastCenter> VXToastCenter::shared() { return platform::Singletons::get<VXToastCenter>(); }

void VXToastCenter::showToast(const std::string& text) { showToast(text, 0.0, Look::Plain); }

void VXToastCenter::showToast(const std::string& text, bool success) {
    showToast(text, 0.0, success ? Look::Success : Look::Failure);
}

void VXToastCenter::showToast(const std::string& text, double delay, Look look) {
    std::weak_ptr<VXToastCenter> weak = shared();
    auto task = [weak, text, look] {
        if (auto self = weak.lock()) self->show(text, look);
    };
    // A delay of zero or less means at once: on the main thread the toast is shown before this
    // call returns, elsewhere it is posted without waiting.
    if (delay > 0)
        platform::performOnMainThreadAfter(delay, task);
    else if (platform::RunLoop::isMainThread())
        task();
    else
        platform::performOnMainThread(task, false);
}

std::deque<VXToastCenter::Toast> VXToastCenter::history() const {
    std::lock_guard<std::mutex> guard(_lock);
    return _history;
}

std::shared_ptr<platform::Label> VXToastCenter::plainLabel() const {
    std::lock_guard<std::mutex> guard(_lock);
    return _plain;
}

void VXToastCenter::show(const std::string& text, Look look) {
    {
        // Recorded when shown and not when asked for, so a delayed toast comes after those shown
        // in the meantime.
        std::lock_guard<std::mutex> guard(_lock);
        _history.push_back({text, look, platform::Clock::now()});
        while (_history.size() > kHistory) _history.pop_front();
    }
    if (look != Look::Plain) {
        RDProgressHUD::sharedRDProgressHUD()->showMsg(text, look == Look::Success);
        return;
    }
    auto window = platform::Application::sharedApplication()->keyWindow();
    // Without a key window the toast stays in the history but is not drawn.
    if (!window) return;
    // One plain toast at a time: a newer one replaces the box, and only its own time-out removes it.
    std::shared_ptr<platform::Label> old;
    unsigned generation = 0;
    auto label = platform::Label::create();
    {
        std::lock_guard<std::mutex> guard(_lock);
        old = _plain;
        _plain = label;
        // Say toast 1 shows at 0 s and toast 2 at 1 s: the time-out at 2 s compares 1 with 2 and
        // returns, and the one at 3 s removes toast 2.
        generation = ++_plainGeneration;
    }
    if (old) old->removeFromSuperview();
    label->setUserInteractionEnabled(false);  // touches pass through to the screen below
    label->setText(text);
    label->setFont(platform::Font::systemFontOfSize(16));
    label->setTextColor(platform::Color{1, 1, 1, 1});
    label->setBackgroundColor(platform::Color{0, 0, 0, 0.75});
    label->setTextAlignment(platform::TextAlignment::Center);
    label->setNumberOfLines(0);
    label->layer().setCornerRadius(8);
    label->setClipsToBounds(true);
    // The box lies straight on the window, in the middle of the interface as the person sees it and turned
    // as the interface is, so it reads upright in any orientation.
    const auto orientation = platform::Application::sharedApplication()->statusBarOrientation();
    auto shown = window->bounds().size;
    if (platform::isLandscape(orientation)) shown = {shown.height, shown.width};
    // A 320-point width gives a box of 280, a 768-point one a box of 300.
    const double width = std::min(shown.width - 40, 300.0);
    platform::ViewController::placeInInterface(
        *label, {(shown.width - width) / 2, (shown.height - 60) / 2, width, 60}, orientation);
    window->addSubview(label);
    std::weak_ptr<VXToastCenter> weak = shared();
    platform::performOnMainThreadAfter(kPlainDuration, [weak, generation] {
        auto self = weak.lock();
        if (!self) return;
        std::shared_ptr<platform::Label> shown;
        {
            std::lock_guard<std::mutex> guard(self->_lock);
            if (generation != self->_plainGeneration) return;
            // Moving the pointer out empties plainLabel and lets the view be removed after the
            // lock is released.
            shown = std::move(self->_plain);
        }
        if (shown) shown->removeFromSuperview();
    });
}

}  // namespace vexo

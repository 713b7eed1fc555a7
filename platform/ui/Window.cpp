/*
 * Implements a window's visibility and key status, its touch routing and its deferred layout. An
 * injected touch is recorded in activeTouches_, wrapped in an event and sent to the application;
 * an event that reaches sendEvent goes to the gesture dispatcher first and then, unless that
 * claims it, to the views. A touch keeps the view found by the hit test at its start, so later
 * phases need a Began with the same id before them. The two static hooks are shared by all windows
 * and let other layers plug in.
 */
#include "platform/ui/Window.h"

#include <cmath>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"

namespace platform {

namespace {
// Both limits are inclusive and must hold together, measured from the last ended touch to the
// start of the new one.
constexpr double kMultiTapInterval = 0.35;  // seconds between taps that count as one multi-tap
constexpr double kMultiTapDistance = 20;    // points
}  // namespace

Window::~Window() = default;

void Window::initWithFrame(const Rect& frame) {
    View::initWithFrame(frame);
    // Calls the base version on purpose: Window::setHidden would also report a visibility change
    // to the application, which has not had this window registered yet.
    View::setHidden(true);
    Application::sharedApplication()->registerWindow(std::static_pointer_cast<Window>(sharedView()));
}

void Window::setHidden(bool hidden) {
    View::setHidden(hidden);
    Application::sharedApplication()->windowVisibilityChanged(std::static_pointer_cast<Window>(sharedView()),
                                                              !hidden);
}

void Window::makeKeyWindow() {
    auto app = Application::sharedApplication();
    auto old = app->keyWindow();
    if (old.get() == this) return;
    // The old window resigns while it is still the application's key window, and the new one is
    // told only after the switch. Overrides of the two callbacks can therefore rely on what
    // isKeyWindow returns.
    if (old) old->resignKeyWindow();
    app->setKeyWindow(std::static_pointer_cast<Window>(sharedView()));
    becomeKeyWindow();
}

void Window::makeKeyAndVisible() {
    setHidden(false);
    makeKeyWindow();
    setNeedsLayout();
}

bool Window::isKeyWindow() const { return Application::sharedApplication()->keyWindow().get() == this; }

std::shared_ptr<Screen> Window::screen() const { return Screen::mainScreen(); }

std::function<void(Window&, const std::shared_ptr<Responder>&)>& Window::rootViewControllerHook() {
    static std::function<void(Window&, const std::shared_ptr<Responder>&)> hook;
    return hook;
}

void Window::setRootViewController(std::shared_ptr<Responder> controller) {
    if (controller == rootViewController_) return;
    // The local reference keeps the previous controller alive until the hook has run. The hook is
    // called after the member is replaced, so it sees the new controller through the window and
    // the old one as its argument.
    auto old = rootViewController_;
    rootViewController_ = std::move(controller);
    if (rootViewControllerHook()) rootViewControllerHook()(*this, old);
}

void Window::setFirstResponder(Responder* r) {
    // Only a weak reference is kept, so the window does not prolong the responder's life, and
    // firstResponder() gives null once it is gone. Passing null clears it.
    firstResponder_ = r ? r->weak_from_this() : std::weak_ptr<Responder>();
}

std::function<bool(Window&, Event&)>& Window::gestureDispatcher() {
    static std::function<bool(Window&, Event&)> dispatcher;
    return dispatcher;
}

void Window::sendEvent(Event& event) {
    // An unset dispatcher is an empty function, in which case events go straight to the views.
    if (gestureDispatcher() && gestureDispatcher()(*this, event)) return;
    deliverTouchesToViews(event);
}

void Window::deliverTouchesToViews(Event& event, const std::function<bool(const Touch&)>& withheld) {
    // Group the touches by view and phase, keeping their order.
    struct Group {
        // A strong reference, so the view survives until its group is delivered even if an earlier
        // group's handler removes it from the tree.
        std::shared_ptr<View> view;
        TouchPhase phase;
        TouchSet touches;
    };
    std::vector<Group> groups;
    for (const auto& t : event.allTouches()) {
        // Stationary touches are in the event for context but trigger no callback.
        if (t->phase() == TouchPhase::Stationary || (withheld && withheld(*t))) continue;
        auto v = t->view();
        if (!v) continue;
        auto it = std::find_if(groups.begin(), groups.end(),
                               [&](const Group& g) { return g.view == v && g.phase == t->phase(); });
        if (it == groups.end())
            groups.push_back({v, t->phase(), {t}});
        else
            it->touches.push_back(t);
    }
    // Handlers run only after the grouping is complete, so what they do to the touches cannot
    // alter the groups. If one view has touches A and C in Began and B in Moved, it gets
    // touchesBegan with A and C, then touchesMoved with B.
    for (auto& g : groups) {
        switch (g.phase) {
            case TouchPhase::Began:
                g.view->touchesBegan(g.touches, &event);
                break;
            case TouchPhase::Moved:
                g.view->touchesMoved(g.touches, &event);
                break;
            case TouchPhase::Ended:
                g.view->touchesEnded(g.touches, &event);
                break;
            case TouchPhase::Cancelled:
                g.view->touchesCancelled(g.touches, &event);
                break;
            case TouchPhase::Stationary:
                break;
        }
    }
}

void Window::injectTouch(int touchId, TouchPhase phase, Point location) {
    injectTouch(touchId, phase, location, Clock::now());
}

void Window::injectTouch(int touchId, TouchPhase phase, Point location, double now) {
    auto app = Application::sharedApplication();
    std::shared_ptr<Touch> touch;
    auto it = activeTouches_.find(touchId);
    if (phase == TouchPhase::Began) {
        // A second Began for an id still in progress is dropped. While interaction is ignored no
        // entry is made, so the later phases of that touch find nothing below and are dropped as
        // well.
        if (it != activeTouches_.end() || app->isIgnoringInteractionEvents()) return;
        // Pending layout must be done first, or the hit test would use outdated frames.
        layoutIfNeeded();
        touch = std::make_shared<Touch>();
        touch->setIdentifier(touchId);
        touch->resetLocation(location);
        touch->setWindow(std::static_pointer_cast<Window>(sharedView()));
        // With a last touch ended at time 10.0 at (100, 100), a touch at 10.3 at (110, 110) is
        // about 14 points away and counts as a repeat; at 10.4 it would start again at 1. The
        // initial lastTapTime_ lies so far back that a first touch is no repeat.
        bool repeat =
            now - lastTapTime_ <= kMultiTapInterval &&
            std::hypot(location.x - lastTapLocation_.x, location.y - lastTapLocation_.y) <= kMultiTapDistance;
        touch->setTapCount(repeat ? lastTapCount_ + 1 : 1);
        Event probe;
        touch->setView(hitTest(location, &probe));
        activeTouches_[touchId] = touch;
    } else {
        if (it == activeTouches_.end()) return;
        touch = it->second;
        touch->setLocation(location);
    }
    touch->setPhase(phase);
    touch->setTimestamp(now);
    Event event;
    event.setTimestamp(now);
    TouchSet all;
    for (auto& [id, t] : activeTouches_) {
        // One call changes one finger, so the others are set to Stationary to keep their last
        // phase from being delivered again. Ended and cancelled touches keep their phase; they can
        // still be in the map when a handler injects a touch during delivery.
        if (t != touch && t->phase() != TouchPhase::Ended && t->phase() != TouchPhase::Cancelled)
            t->setPhase(TouchPhase::Stationary);
        all.push_back(t);
    }
    event.setTouches(all);
    app->sendEvent(event);
    if (phase == TouchPhase::Ended || phase == TouchPhase::Cancelled) {
        // Removal waits until the event is sent, as the event must still carry the finished touch.
        // Erasing by id rather than by iterator does no harm if a handler already removed the
        // entry.
        activeTouches_.erase(touchId);
        if (phase == TouchPhase::Ended) {
            lastTapTime_ = now;
            lastTapLocation_ = location;
            lastTapCount_ = touch->tapCount();
        }
    }
}

// Uses touch id 0, as drag does, so that id should be free when either is called.
void Window::tap(Point p) {
    injectTouch(0, TouchPhase::Began, p);
    injectTouch(0, TouchPhase::Ended, p);
}

void Window::drag(Point from, Point to, int steps) {
    steps = std::max(1, steps);
    injectTouch(0, TouchPhase::Began, from);
    for (int i = 1; i <= steps; ++i) {
        // With 5 steps from x 0 to x 100 the moves land on 20, 40, 60, 80 and 100; the last move
        // reaches the target before the touch ends there.
        double f = static_cast<double>(i) / steps;
        injectTouch(0, TouchPhase::Moved, {from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f});
    }
    injectTouch(0, TouchPhase::Ended, to);
}

void Window::cancelAllTouches() {
    // The ids are copied first because injectTouch erases from the map, which would upset a loop
    // over it. Each id is looked up again since a handler may have finished that touch meanwhile.
    std::vector<int> ids;
    for (auto& [id, t] : activeTouches_) ids.push_back(id);
    for (int id : ids) {
        auto it = activeTouches_.find(id);
        if (it != activeTouches_.end()) injectTouch(id, TouchPhase::Cancelled, it->second->windowLocation());
    }
}

Responder* Window::nextResponder() const {
    if (auto c = viewController()) return c.get();
    return Application::sharedApplication().get();
}

void Window::scheduleLayoutPass() {
    if (layoutScheduled_) return;
    layoutScheduled_ = true;
    // The weak reference lets the window be destroyed before the pass runs; the posted work then
    // does nothing.
    std::weak_ptr<View> weak = sharedView();
    RunLoop::main().post([weak] {
        auto v = weak.lock();
        if (!v) return;
        // Cleared before the layout, so a request made during it schedules another pass instead of
        // being lost.
        static_cast<Window*>(v.get())->layoutScheduled_ = false;
        v->layoutIfNeeded();
    });
}

}  // namespace platform

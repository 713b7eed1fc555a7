/*
 * Keeps a list of registered actions and turns raw touches into control events for them. A touch
 * sets touching_ when it begins, and the later handlers pass touches on to Responder unless it is
 * set. Each handler updates the flags and highlight before it sends events, so actions see the new
 * state. The handlers hold a strong reference to the control, since a callback may release it.
 */
#include "platform/ui/Control.h"

namespace platform {

void Control::addTarget(const void* target, Action action, unsigned events) {
    // An empty std::function would throw when called, and an empty mask could never match an
    // event.
    if (!action || events == 0) return;
    // Duplicates are kept: registering the same target twice runs its action twice.
    targets_.push_back({target, std::move(action), events});
}

void Control::removeTarget(const void* target, unsigned events) {
    // Clears only the given bits: a registration for 1 | 64 that loses 64 stays with 1. Those left
    // with no events are erased afterwards.
    for (auto& t : targets_)
        if (!target || t.target == target) t.events &= ~events;
    std::erase_if(targets_, [](const Target& t) { return t.events == 0; });
}

unsigned Control::allControlEvents() const {
    unsigned all = 0;
    for (const auto& t : targets_) all |= t.events;
    return all;
}

void Control::sendActionsForControlEvents(unsigned events, Event* event) {
    auto self = sharedView();  // an action may remove the control
    // Actions may add or remove targets, which would invalidate iteration over targets_. An action
    // removed during the loop still runs in this pass.
    auto copy = targets_;
    for (auto& t : copy)
        if (t.events & events) t.action(*this, event);
}

void Control::setEnabled(bool e) {
    // Returning early keeps stateChanged() for real changes.
    if (e == enabled_) return;
    enabled_ = e;
    stateChanged();
}
void Control::setSelected(bool s) {
    if (s == selected_) return;
    selected_ = s;
    stateChanged();
}
void Control::setHighlighted(bool h) {
    if (h == highlighted_) return;
    highlighted_ = h;
    stateChanged();
}

unsigned Control::state() const {
    unsigned s = ControlStateNormal;
    if (highlighted_) s |= ControlStateHighlighted;
    if (!enabled_) s |= ControlStateDisabled;
    if (selected_) s |= ControlStateSelected;
    return s;
}

bool Control::beginTrackingWithTouch(Touch&, Event*) { return true; }
bool Control::continueTrackingWithTouch(Touch&, Event*) { return true; }
void Control::endTrackingWithTouch(Touch*, Event*) {}
void Control::cancelTrackingWithEvent(Event*) {}

void Control::touchesBegan(const TouchSet& touches, Event* event) {
    if (!enabled_ || touches.empty()) return Responder::touchesBegan(touches, event);
    auto self = sharedView();
    Touch& touch = *touches.front();
    touching_ = true;
    touchInside_ = true;
    // A false result stops only the tracking callbacks; highlighting and control events go on.
    tracking_ = beginTrackingWithTouch(touch, event);
    setHighlighted(true);
    unsigned events = ControlEventTouchDown;
    // Both bits go in one send, so on a double tap an action registered for both runs once.
    if (touch.tapCount() > 1) events |= ControlEventTouchDownRepeat;
    sendActionsForControlEvents(events, event);
}

void Control::touchesMoved(const TouchSet& touches, Event* event) {
    if (!touching_ || touches.empty()) return Responder::touchesMoved(touches, event);
    auto self = sharedView();
    Touch& touch = *touches.front();
    bool inside = pointInside(touch.locationInView(this), event);
    bool wasInside = touchInside_;
    touchInside_ = inside;
    if (tracking_) tracking_ = continueTrackingWithTouch(touch, event);
    setHighlighted(inside);
    // Crossing the edge sends enter or exit first, then the ordinary drag event follows for the
    // same move.
    if (inside != wasInside)
        sendActionsForControlEvents(inside ? ControlEventTouchDragEnter : ControlEventTouchDragExit, event);
    sendActionsForControlEvents(inside ? ControlEventTouchDragInside : ControlEventTouchDragOutside, event);
}

void Control::touchesEnded(const TouchSet& touches, Event* event) {
    if (!touching_ || touches.empty()) return Responder::touchesEnded(touches, event);
    auto self = sharedView();
    Touch& touch = *touches.front();
    bool inside = pointInside(touch.locationInView(this), event);
    touchInside_ = inside;
    touching_ = false;
    if (tracking_) endTrackingWithTouch(&touch, event);
    tracking_ = false;
    setHighlighted(false);
    sendActionsForControlEvents(inside ? ControlEventTouchUpInside : ControlEventTouchUpOutside, event);
    // Reset only after sending, so an up-inside action still reads isTouchInside() as true.
    touchInside_ = false;
}

void Control::touchesCancelled(const TouchSet& touches, Event* event) {
    // No check for an empty set is needed, as no touch is read here.
    if (!touching_) return Responder::touchesCancelled(touches, event);
    auto self = sharedView();
    touching_ = false;
    if (tracking_) cancelTrackingWithEvent(event);
    tracking_ = false;
    setHighlighted(false);
    touchInside_ = false;
    sendActionsForControlEvents(ControlEventTouchCancel, event);
}

}  // namespace platform

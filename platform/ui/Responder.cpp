/*
 * Moves first-responder status between responders and hands unhandled touches along the chain. The
 * window stores who is first, so the three status methods begin by finding the responder's window
 * and compare its record with themselves.
 */
#include "platform/ui/Responder.h"

#include "platform/ui/Application.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace platform {

namespace {
Window* windowOf(const Responder* r) {
    // A view's window (a view outside any window cannot be first responder); other responders use the
    // key window.
    if (auto* v = dynamic_cast<const View*>(r)) {
        auto w = v->window();
        return w.get();
    }
    auto key = Application::sharedApplication()->keyWindow();
    return key.get();
}
}  // namespace

bool Responder::becomeFirstResponder() {
    if (!canBecomeFirstResponder()) return false;
    Window* w = windowOf(this);
    if (!w) return false;
    std::shared_ptr<Responder> current = w->firstResponder();
    if (current.get() == this) return true;
    // The current one must give up first; if it refuses, nothing changes and the request fails.
    if (current && !current->resignFirstResponder()) return false;
    w->setFirstResponder(this);
    return true;
}

bool Responder::resignFirstResponder() {
    if (!canResignFirstResponder()) return false;
    Window* w = windowOf(this);
    // The window is cleared only if this responder holds the status, so resigning without it
    // leaves another's in place and still returns true.
    if (w && w->firstResponder().get() == this) w->setFirstResponder(nullptr);
    return true;
}

bool Responder::isFirstResponder() const {
    Window* w = windowOf(this);
    return w && w->firstResponder().get() == this;
}

// A touch that reaches a responder without a next one is dropped; the other three phases work
// alike.
void Responder::touchesBegan(const TouchSet& t, Event* e) {
    if (Responder* n = nextResponder()) n->touchesBegan(t, e);
}
void Responder::touchesMoved(const TouchSet& t, Event* e) {
    if (Responder* n = nextResponder()) n->touchesMoved(t, e);
}
void Responder::touchesEnded(const TouchSet& t, Event* e) {
    if (Responder* n = nextResponder()) n->touchesEnded(t, e);
}
void Responder::touchesCancelled(const TouchSet& t, Event* e) {
    if (Responder* n = nextResponder()) n->touchesCancelled(t, e);
}

}  // namespace platform

/*
 * Turns the touches of window events into gestures and reports them to targets. Creating a
 * recognizer installs dispatch() in the window; it attaches new touches to the recognizers of the
 * touched view and its superviews, feeds each recognizer by phase, then delivers the event to the
 * views and sweeps finished recognizers. The subclasses interpret the touches and call setState(),
 * which alone arbitrates between recognizers, cancels touches in views and sends actions. The list
 * of active recognizers and the claimed touches are shared in GestureState. setState() needs a
 * recognizer owned by a shared_ptr, and a subclass must update the values its actions read before
 * calling it.
 */
#include "platform/ui/GestureRecognizer.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Singletons.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewAnimation.h"
#include "platform/ui/Window.h"

namespace platform {

namespace {

// The recognizers with a gesture in progress and the touches taken away from the views.
struct GestureState {
    // Strong references keep a recognizer alive during its gesture. One stays listed after its
    // fingers lift while it is still Possible, for instance between two taps or while a
    // recognition is pending.
    std::vector<std::shared_ptr<GestureRecognizer>> active;
    // Keyed by address, so dispatch() must erase an entry when its touch is over; a later touch
    // could reuse the address.
    std::map<const Touch*, bool> claimed;
    // The event being dispatched: touches that end in it have not reached their views yet.
    const Event* current = nullptr;
};

GestureState& gestures() { return *Singletons::get<GestureState>(); }

bool isFinal(GestureRecognizerState s) {
    return s == GestureRecognizerState::Ended || s == GestureRecognizerState::Cancelled ||
           s == GestureRecognizerState::Failed;
}
// Ended counts as recognizing as well as final, because a tap goes there straight from Possible
// and must still fail the recognizers that wait on it.
bool isRecognizing(GestureRecognizerState s) {
    return s == GestureRecognizerState::Began || s == GestureRecognizerState::Changed ||
           s == GestureRecognizerState::Ended;
}

bool isActive(const GestureRecognizer* r) {
    for (const auto& a : gestures().active)
        if (a.get() == r) return true;
    return false;
}

bool shareTouch(const GestureRecognizer& a, const GestureRecognizer& b) {
    for (const auto& t : a.trackedTouches())
        if (std::find(b.trackedTouches().begin(), b.trackedTouches().end(), t) != b.trackedTouches().end())
            return true;
    return false;
}

bool dependsOn(const GestureRecognizer& r, const GestureRecognizer* other) {
    for (const auto& w : r.failureRequirements())
        if (w.lock().get() == other) return true;
    return false;
}

// One consenting delegate is enough. Each is asked with its own recognizer as the first argument.
bool simultaneous(GestureRecognizer& a, GestureRecognizer& b) {
    if (auto d = a.delegate();
        d && d->gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(a, b))
        return true;
    if (auto d = b.delegate();
        d && d->gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(b, a))
        return true;
    return false;
}

// Tracked touches stay in the set after they lift, until reset(), so the size of the set does not
// tell how many fingers are down.
size_t live(const TouchSet& touches) {
    return std::count_if(touches.begin(), touches.end(), [](const auto& t) {
        return t->phase() != TouchPhase::Ended && t->phase() != TouchPhase::Cancelled;
    });
}

// Drops the recognizers whose gesture is over and resets them for the next one.
void sweep() {
    auto& st = gestures();
    std::vector<std::shared_ptr<GestureRecognizer>> done;
    std::erase_if(st.active, [&](const std::shared_ptr<GestureRecognizer>& r) {
        // A finished recognizer with a finger still down stays listed, and being final it takes no
        // new touches. It starts afresh once the last finger has lifted.
        bool over = live(r->trackedTouches()) == 0 &&
                    (isFinal(r->state()) || (!r->isEnabled() && !r->hasPendingRecognition()));
        if (over) done.push_back(r);
        return over;
    });
    // The resets run after erase_if has finished, so the list is not being rearranged while
    // recognizer code runs; done keeps the objects alive until then.
    for (auto& r : done) r->reset();
}

bool blockedByAnimation(const std::shared_ptr<View>& v) {
    // An animation on an ancestor blocks the whole subtree below it, hence the walk up to the
    // root.
    for (auto p = v; p; p = p->superview())
        if (ViewAnimation::isAnimatingWithoutInteraction(p.get())) return true;
    return false;
}

bool dispatch(Window&, Event& event) {
    auto& st = gestures();
    for (const auto& t : event.allTouches()) {
        // A touch is attached once, when it begins. A recognizer added to a view later does not
        // join a touch that is already down.
        if (t->phase() != TouchPhase::Began || !t->gestureRecognizers().empty()) continue;
        auto view = t->view();
        if (view && blockedByAnimation(view)) {
            // Without a view the touch finds no recognizers now and has no target view in the
            // delivery below.
            t->setView(nullptr);
            continue;
        }
        // Walking from the touched view outwards puts inner recognizers into the active list
        // before outer ones, so they also get their touches first.
        for (auto v = view; v; v = v->superview()) {
            for (const auto& r : v->gestureRecognizers()) {
                if (!r->isEnabled() || r->hasPendingRecognition() || isFinal(r->state())) continue;
                if (auto d = r->delegate(); d && !d->gestureRecognizerShouldReceiveTouch(*r, *t)) continue;
                t->gestureRecognizers().push_back(r);
                r->trackedTouches().push_back(t);
                if (!isActive(r.get())) st.active.push_back(r);
            }
        }
    }
    st.current = &event;
    // A copy, because handlers can sweep the active list, for example by disabling a recognizer or
    // settling a pending one.
    auto recognizers = st.active;
    static const TouchPhase phases[] = {TouchPhase::Began, TouchPhase::Moved, TouchPhase::Ended,
                                        TouchPhase::Cancelled};
    for (const auto& r : recognizers) {
        for (TouchPhase phase : phases) {
            // Checked again before each phase, since an earlier phase, or another recognizer in
            // this loop, may have ended, failed or disabled this one.
            if (isFinal(r->state()) || r->hasPendingRecognition() || !r->isEnabled()) break;
            TouchSet mine;
            for (const auto& t : event.allTouches())
                if (t->phase() == phase && std::find(r->trackedTouches().begin(), r->trackedTouches().end(),
                                                     t) != r->trackedTouches().end())
                    mine.push_back(t);
            if (mine.empty()) continue;
            switch (phase) {
                case TouchPhase::Began:
                    r->touchesBegan(mine, event);
                    break;
                case TouchPhase::Moved:
                    r->touchesMoved(mine, event);
                    break;
                case TouchPhase::Ended:
                    r->touchesEnded(mine, event);
                    break;
                default:
                    r->touchesCancelled(mine, event);
                    break;
            }
        }
    }
    // Cleared before the views get the event, so that from here on claimTouches() treats an ended
    // touch as already delivered.
    st.current = nullptr;
    // Recognizers run before the views, so a touch claimed in this very event is already marked
    // when the views' turn comes.
    Window::deliverTouchesToViews(event, [&st](const Touch& t) { return st.claimed.count(&t) > 0; });
    for (const auto& t : event.allTouches())
        if (t->phase() == TouchPhase::Ended || t->phase() == TouchPhase::Cancelled) st.claimed.erase(t.get());
    // Comes last, because reset() drops the tracked touches and the recognizers' state, which the
    // views' handlers may still read.
    sweep();
    return true;
}

void installMachinery() {
    // The hooks are global, so the flag keeps later recognizers from setting them again.
    static bool installed = false;
    if (installed) return;
    installed = true;
    Window::gestureDispatcher() = dispatch;
    View::gestureRecognizerAttachHook() = [](GestureRecognizer& r, View* v) { r.setView(v); };
}

// The views lose the touches a recognizer took: each gets touchesCancelled once.
void claimTouches(GestureRecognizer& r) {
    auto& st = gestures();
    for (const auto& t : r.trackedTouches()) {
        bool over = t->phase() == TouchPhase::Ended || t->phase() == TouchPhase::Cancelled;
        bool inCurrent =
            st.current && std::find(st.current->allTouches().begin(), st.current->allTouches().end(), t) !=
                              st.current->allTouches().end();
        // A touch that ended in an earlier event has already reached its view, like the first
        // touch of a double tap; one ending in the current event has not and can still be
        // cancelled.
        if ((over && !inCurrent) || t->phase() == TouchPhase::Cancelled) continue;
        if (st.claimed.count(t.get())) continue;
        // Marked before calling the view, so that a claim made from within its handler does not
        // cancel the same touch twice.
        st.claimed[t.get()] = true;
        if (auto v = t->view()) {
            TouchPhase was = t->phase();
            t->setPhase(TouchPhase::Cancelled);
            Event e;
            e.setTimestamp(Clock::now());
            e.setTouches({t});
            v->touchesCancelled({t}, &e);
            // The view sees the phase as Cancelled only during the call. The real phase is put
            // back because live() and the remaining recognizers depend on it.
            t->setPhase(was);
        }
    }
}

Point vectorToView(Point v, const View* view) {
    if (!view) return v;
    // Both the origin and the tip are converted and then subtracted, which removes the view's
    // offset and leaves its rotation and scale.
    Point a = view->convertPointFromView({0, 0}, nullptr);
    Point b = view->convertPointFromView(v, nullptr);
    return {b.x - a.x, b.y - a.y};
}

Point vectorFromView(Point v, const View* view) {
    if (!view) return v;
    Point a = view->convertPointToView({0, 0}, nullptr);
    Point b = view->convertPointToView(v, nullptr);
    return {b.x - a.x, b.y - a.y};
}

double distance(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }

Point centroidOf(const TouchSet& touches, bool liveOnly) {
    Point sum;
    size_t n = 0;
    for (const auto& t : touches) {
        // With liveOnly, lifted touches are skipped; if nothing remains, the result is (0, 0), so
        // callers must check for live touches where that matters.
        if (liveOnly && (t->phase() == TouchPhase::Ended || t->phase() == TouchPhase::Cancelled)) continue;
        sum.x += t->windowLocation().x;
        sum.y += t->windowLocation().y;
        ++n;
    }
    if (n == 0) return sum;
    return {sum.x / n, sum.y / n};
}

TouchSet liveTouches(const TouchSet& touches) {
    TouchSet out;
    for (const auto& t : touches)
        if (t->phase() != TouchPhase::Ended && t->phase() != TouchPhase::Cancelled) out.push_back(t);
    return out;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// GestureRecognizer

GestureRecognizer::GestureRecognizer(Action action) {
    installMachinery();
    if (action) targets_.push_back({nullptr, std::move(action)});
}

GestureRecognizer::~GestureRecognizer() { cancelTimer(); }

void GestureRecognizer::installDispatcher() { installMachinery(); }

void GestureRecognizer::addTarget(const void* target, Action action) {
    if (action) targets_.push_back({target, std::move(action)});
}

void GestureRecognizer::removeTarget(const void* target) {
    // A null target removes everything, including the action given to the constructor, which is
    // stored with a null target and cannot be removed singly.
    std::erase_if(targets_, [&](const Target& t) { return target == nullptr || t.target == target; });
}

void GestureRecognizer::setEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    if (enabled) return;
    // Dropped before the state changes, as sweep() keeps a disabled recognizer that still has a
    // pending recognition.
    pending_.reset();
    if (state_ == GestureRecognizerState::Began || state_ == GestureRecognizerState::Changed)
        setState(GestureRecognizerState::Cancelled);
    else if (state_ == GestureRecognizerState::Possible && isActive(this))
        setState(GestureRecognizerState::Failed);
    sweep();
}

void GestureRecognizer::requireGestureRecognizerToFail(const std::shared_ptr<GestureRecognizer>& other) {
    // Requiring itself is ignored, as it would wait for its own failure. The reference is weak and
    // does not keep the other alive.
    if (other && other.get() != this) requiredToFail_.push_back(other);
}

Point GestureRecognizer::locationInView(const View* view) const {
    // After the last finger has lifted, the tracked touches still give a position, so an action
    // sent for Ended can ask where the gesture was.
    Point c = live(touches_) > 0 ? centroidOf(touches_, true) : centroidOf(touches_, false);
    return view ? view->convertPointFromView(c, nullptr) : c;
}

size_t GestureRecognizer::numberOfTouches() const {
    return live(touches_) > 0 ? live(touches_) : touches_.size();
}

Point GestureRecognizer::locationOfTouch(size_t index, const View* view) const {
    if (index >= touches_.size()) return {};
    return touches_[index]->locationInView(view);
}

void GestureRecognizer::touchesBegan(const TouchSet&, Event&) {}
void GestureRecognizer::touchesMoved(const TouchSet&, Event&) {}
void GestureRecognizer::touchesEnded(const TouchSet&, Event&) {}
void GestureRecognizer::touchesCancelled(const TouchSet&, Event&) {}

// Prepares for the next gesture. The state is written directly, not through setState(), so no
// actions are sent. Subclasses that override this call it first and then clear their own values.
void GestureRecognizer::reset() {
    cancelTimer();
    state_ = GestureRecognizerState::Possible;
    pending_.reset();
    // Must run before the set is cleared, since it is the way back to the touches that list this
    // recognizer.
    for (const auto& t : touches_)
        std::erase_if(t->gestureRecognizers(), [&](const auto& w) { return w.lock().get() == this; });
    touches_.clear();
}

size_t GestureRecognizer::liveTouchCount() const { return live(touches_); }

void GestureRecognizer::scheduleTimer(double seconds, std::function<void()> fire) {
    cancelTimer();
    std::weak_ptr<GestureRecognizer> weak = weak_from_this();
    std::uint64_t generation = ++timerGeneration_;
    // The timer holds a weak reference, so it does not prolong the recognizer's life; the locked
    // one keeps it alive while fire() runs, which lets the callbacks capture a plain this. The
    // generation rejects a callback whose timer has been cancelled or replaced.
    timer_ = RunLoop::main().postAfter(seconds, [weak, generation, fire = std::move(fire)] {
        auto self = weak.lock();
        if (!self || self->timerGeneration_ != generation) return;
        // Cleared before fire(), because reaching a final state calls cancelTimer(), which would
        // otherwise cancel a timer that has already run.
        self->timer_ = 0;
        fire();
        // No event follows a timer, so finished recognizers have to be swept here.
        sweep();
    });
}

void GestureRecognizer::cancelTimer() {
    ++timerGeneration_;
    if (timer_) RunLoop::main().cancel(timer_);
    timer_ = 0;
}

void GestureRecognizer::sendActions() {
    auto self = shared_from_this();
    // A copy, so that an action may add or remove targets; one removed meanwhile is still called
    // this time. The shared pointer keeps the recognizer alive if an action releases it.
    auto targets = targets_;
    for (auto& t : targets) t.action(*this);
}

void GestureRecognizer::applyState(GestureRecognizerState s) {
    state_ = s;
    if (s == GestureRecognizerState::Failed || isFinal(s)) cancelTimer();
}

// Every state change a subclass asks for goes through here. Changed, Cancelled, Failed and the end
// of a running gesture are applied at once. Beginning, or going from Possible straight to Ended,
// must first pass the required failures, the delegate and the recognizers already running on the
// same touches.
void GestureRecognizer::setState(GestureRecognizerState s) {
    auto self = shared_from_this();
    bool recognizing = s == GestureRecognizerState::Began ||
                       (s == GestureRecognizerState::Ended && state_ == GestureRecognizerState::Possible);
    if (!recognizing) {
        // Repeating a state has no effect, except Changed, which reports each further move.
        if (s == state_ && s != GestureRecognizerState::Changed) return;
        applyState(s);
        if (s == GestureRecognizerState::Failed) {
            // Recognizers waiting for this one to fail may go ahead now.
            auto others = gestures().active;
            for (const auto& r : others)
                if (r->hasPendingRecognition() && dependsOn(*r, this)) r->settlePending();
        } else {
            sendActions();
        }
        return;
    }
    // Require-to-fail: held back while a required recognizer may still recognize.
    for (const auto& w : requiredToFail_) {
        auto other = w.lock();
        // A required recognizer that is not active has no touches in play, so there is nothing to
        // wait for.
        if (!other || !isActive(other.get())) continue;
        if (isRecognizing(other->state())) {
            pending_.reset();
            applyState(GestureRecognizerState::Failed);
            return;
        }
        if (other->state() == GestureRecognizerState::Possible) {
            // The state stays Possible and the wish is remembered. A single tap that requires a
            // double tap to fail stops here on the first lift; when the double tap's timer fails
            // it, settlePending() ends the single tap.
            pending_ = s;
            return;
        }
    }
    pending_.reset();
    // The delegate is asked after the waiting is over, so a recognizer that is held back does not
    // ask too early.
    if (auto d = delegate(); d && !d->gestureRecognizerShouldBegin(*this)) {
        setState(GestureRecognizerState::Failed);
        return;
    }
    auto others = gestures().active;
    for (const auto& r : others) {
        if (r.get() == this || !shareTouch(*r, *this)) continue;
        // A gesture already running on a shared touch wins, unless either recognizer declines the
        // exclusion or a delegate allows both.
        if ((r->state() == GestureRecognizerState::Began || r->state() == GestureRecognizerState::Changed) &&
            r->canPreventGestureRecognizer(*this) && canBePreventedByGestureRecognizer(*r) &&
            !simultaneous(*r, *this)) {
            setState(GestureRecognizerState::Failed);
            return;
        }
    }
    // Set before the others are failed: a failure can settle a pending recognizer, which then
    // finds this one recognizing if it waits for it too.
    applyState(s);
    // Recognizing excludes the others on the same touches and fails those that wait for this one.
    for (const auto& r : others) {
        // The state is read anew for each one, as failing an earlier recognizer may have moved it
        // on.
        if (r.get() == this || r->state() != GestureRecognizerState::Possible) continue;
        if (dependsOn(*r, this)) {
            // Its chance is gone, so the remembered state must not be settled later.
            r->pending_.reset();
            r->setState(GestureRecognizerState::Failed);
            continue;
        }
        if (shareTouch(*r, *this) && canPreventGestureRecognizer(*r) &&
            r->canBePreventedByGestureRecognizer(*this) && !simultaneous(*r, *this))
            r->setState(GestureRecognizerState::Failed);
    }
    // The views are told of the cancelled touches before the actions run.
    if (cancelsTouchesInView_) claimTouches(*this);
    sendActions();
}

void GestureRecognizer::settlePending() {
    if (!pending_) return;
    auto s = *pending_;
    for (const auto& w : requiredToFail_) {
        auto other = w.lock();
        // Each failure leads here, but with several requirements the recognition waits until the
        // last of them has stopped being Possible.
        if (other && isActive(other.get()) && other->state() == GestureRecognizerState::Possible) return;
    }
    pending_.reset();
    // Passes through setState() again, so the delegate and the running gestures are consulted now,
    // not at the time of the original wish.
    setState(s);
    // The fingers may be long gone by now, with no further event to do the cleaning up.
    sweep();
}

// ---------------------------------------------------------------------------------------------------------
// Tap

void TapGestureRecognizer::touchesBegan(const TouchSet& touches, Event&) {
    if (taps_ > 0) {
        cancelTimer();
        // A later tap must land near the first: with an allowableMovement of 10 it may start up to
        // 45 points away.
        if (distance(touches.front()->windowLocation(), firstTapStart_) > 2 * allowableMovement + 25) {
            setState(GestureRecognizerState::Failed);
            return;
        }
    } else if (starts_.empty()) {
        firstTapStart_ = touches.front()->windowLocation();
    }
    for (const auto& t : touches) starts_.push_back({t.get(), t->windowLocation()});
    // Counts the fingers of one tap even when they land in separate events; touchesEnded()
    // compares the sum with the required number.
    touchesThisTap_ += touches.size();
    if (liveTouchCount() > static_cast<size_t>(touchesRequired_)) setState(GestureRecognizerState::Failed);
}

void TapGestureRecognizer::touchesMoved(const TouchSet& touches, Event&) {
    for (const auto& t : touches)
        for (const auto& [ptr, start] : starts_)
            if (ptr == t.get() && distance(start, t->windowLocation()) > allowableMovement) {
                setState(GestureRecognizerState::Failed);
                return;
            }
}

void TapGestureRecognizer::touchesEnded(const TouchSet& touches, Event& event) {
    // The lift may itself bring a new position, so the movement limit is checked once more before
    // the tap counts.
    touchesMoved(touches, event);
    // With several fingers the tap is judged when the last one lifts.
    if (state() != GestureRecognizerState::Possible || liveTouchCount() > 0) return;
    // If two fingers are required and one lands and lifts alone, the sum is 1 and the tap fails.
    if (touchesThisTap_ != static_cast<size_t>(touchesRequired_)) {
        setState(GestureRecognizerState::Failed);
        return;
    }
    touchesThisTap_ = 0;
    if (++taps_ >= tapsRequired_) {
        setState(GestureRecognizerState::Ended);
        return;
    }
    // More taps are needed: the recognizer stays Possible until the next touch cancels this timer,
    // or fails when it runs out.
    scheduleTimer(maximumTapInterval, [this] {
        if (state() == GestureRecognizerState::Possible) setState(GestureRecognizerState::Failed);
    });
}

void TapGestureRecognizer::touchesCancelled(const TouchSet&, Event&) {
    setState(GestureRecognizerState::Failed);
}

// firstTapStart_ needs no clearing, because the first touch of the next gesture overwrites it
// while starts_ is empty and taps_ is 0.
void TapGestureRecognizer::reset() {
    GestureRecognizer::reset();
    taps_ = 0;
    touchesThisTap_ = 0;
    starts_.clear();
}

// ---------------------------------------------------------------------------------------------------------
// Long press

void LongPressGestureRecognizer::touchesBegan(const TouchSet&, Event&) {
    if (state() != GestureRecognizerState::Possible) return;
    size_t n = liveTouchCount();
    if (n > static_cast<size_t>(touchesRequired_)) {
        setState(GestureRecognizerState::Failed);
        return;
    }
    // Taken again for each finger that joins, so that the shift of the centroid does not count as
    // movement.
    start_ = centroidOf(trackedTouches(), true);
    // The press time starts when the last required finger is down. The timer rather than a touch
    // starts the gesture, so it begins even if the fingers stay perfectly still.
    if (n == static_cast<size_t>(touchesRequired_))
        scheduleTimer(minimumPressDuration_, [this] {
            if (state() == GestureRecognizerState::Possible) setState(GestureRecognizerState::Began);
        });
}

void LongPressGestureRecognizer::touchesMoved(const TouchSet&, Event&) {
    if (state() == GestureRecognizerState::Possible) {
        // The movement limit applies until the press begins; afterwards any distance is reported
        // as Changed.
        if (distance(start_, centroidOf(trackedTouches(), true)) > allowableMovement_)
            setState(GestureRecognizerState::Failed);
    } else if (state() == GestureRecognizerState::Began || state() == GestureRecognizerState::Changed) {
        setState(GestureRecognizerState::Changed);
    }
}

// The first finger to lift decides, even if others stay down: too early is a failure, later ends
// the press.
void LongPressGestureRecognizer::touchesEnded(const TouchSet&, Event&) {
    if (state() == GestureRecognizerState::Possible)
        setState(GestureRecognizerState::Failed);
    else if (state() == GestureRecognizerState::Began || state() == GestureRecognizerState::Changed)
        setState(GestureRecognizerState::Ended);
}

void LongPressGestureRecognizer::touchesCancelled(const TouchSet&, Event&) {
    if (state() == GestureRecognizerState::Began || state() == GestureRecognizerState::Changed)
        setState(GestureRecognizerState::Cancelled);
    else
        setState(GestureRecognizerState::Failed);
}

void LongPressGestureRecognizer::reset() { GestureRecognizer::reset(); }

// ---------------------------------------------------------------------------------------------------------
// Pan

Point PanGestureRecognizer::centroid() const { return centroidOf(trackedTouches(), true); }

Point PanGestureRecognizer::translationInView(const View* view) const {
    // With no finger left, the last known centroid keeps the final translation readable for the
    // Ended action.
    Point c = liveTouchCount() > 0 ? centroid() : last_;
    return vectorToView({c.x - origin_.x, c.y - origin_.y}, view);
}

void PanGestureRecognizer::setTranslation(Point translation, const View* view) {
    Point w = vectorFromView(translation, view);
    Point c = liveTouchCount() > 0 ? centroid() : last_;
    // Moves the origin so that the current centroid yields the given translation. With the
    // centroid at (100, 50), setting zero puts the origin there, and a move to (110, 50) then
    // reads as (10, 0).
    origin_ = {c.x - w.x, c.y - w.y};
}

Point PanGestureRecognizer::velocityInView(const View* view) const { return vectorToView(velocity_, view); }

void PanGestureRecognizer::touchesBegan(const TouchSet& touches, Event& event) {
    size_t n = liveTouchCount();
    // Every live finger is new, so this is the start of a pan and not a finger joining one.
    if (n == touches.size()) {
        origin_ = centroid();
        velocity_ = {};
    } else {
        // Another finger joins: keep the translation continuous.
        TouchSet others;
        for (const auto& t : liveTouches(trackedTouches()))
            if (std::find(touches.begin(), touches.end(), t) == touches.end()) others.push_back(t);
        Point before = centroidOf(others, true);
        Point after = centroid();
        // The origin follows the jump of the centroid. With the origin at x = 80 and a finger at
        // 100, a second finger at 200 moves the centroid to 150 and the origin to 130; the
        // translation remains 20.
        origin_.x += after.x - before.x;
        origin_.y += after.y - before.y;
    }
    last_ = centroid();
    lastTime_ = event.timestamp();
    // A finger that joins moves the centroid: the speed is measured afresh from here.
    samples_.assign(1, {lastTime_, last_});
    // Extra fingers rule out a pan that has not begun; a running one carries on.
    if (state() == GestureRecognizerState::Possible && n > maxTouches_)
        setState(GestureRecognizerState::Failed);
}

void PanGestureRecognizer::touchesMoved(const TouchSet&, Event& event) {
    Point c = centroid();
    double now = event.timestamp();
    // The speed over the latest moves within a short span: moves that arrive bunched together (a desktop
    // pointer's events handed over in one go) would otherwise make a tiny time step into a huge speed.
    samples_.push_back({now, c});
    while (samples_.size() > 1 && now - samples_.front().time > kVelocitySpan) samples_.erase(samples_.begin());
    double dt = now - samples_.front().time;
    if (dt >= kShortestVelocitySpan) {
        Point from = samples_.front().at;
        // A centroid that moved 30 points in 0.05 s gives 600 points per second.
        velocity_ = {(c.x - from.x) / dt, (c.y - from.y) / dt};
    } else if (samples_.size() == 1 && now > lastTime_) {
        velocity_ = {(c.x - last_.x) / (now - lastTime_), (c.y - last_.y) / (now - lastTime_)};
    }
    if (now > lastTime_) lastTime_ = now;
    // Position and velocity are up to date before setState() below, since the actions it sends
    // read both.
    last_ = c;
    size_t n = liveTouchCount();
    if (state() == GestureRecognizerState::Possible) {
        Point delta{c.x - origin_.x, c.y - origin_.y};
        // With too few fingers, or a movement within the hysteresis, the pan stays Possible and
        // may begin with a later move.
        if (n >= minTouches_ && n <= maxTouches_ && std::hypot(delta.x, delta.y) > hysteresis) {
            if (shouldBeginWithMovement(delta))
                setState(GestureRecognizerState::Began);
            else
                setState(GestureRecognizerState::Failed);
        }
    } else if (state() == GestureRecognizerState::Began || state() == GestureRecognizerState::Changed) {
        setState(GestureRecognizerState::Changed);
    }
}

void PanGestureRecognizer::touchesEnded(const TouchSet& touches, Event& event) {
    size_t n = liveTouchCount();
    bool going = state() == GestureRecognizerState::Began || state() == GestureRecognizerState::Changed;
    // A running pan ends as soon as fewer than the minimum remain; one that has not begun waits
    // until all fingers are up and then fails.
    if (n == 0 || (going && n < minTouches_)) {
        // A finger that rests before lifting leaves no speed behind.
        if (event.timestamp() - lastTime_ > 0.15) velocity_ = {};
        // These touches have just ended, so lifted ones must be included; otherwise the centroid
        // would be (0, 0).
        last_ = centroidOf(touches, false);
        setState(going ? GestureRecognizerState::Ended : GestureRecognizerState::Failed);
        return;
    }
    TouchSet remaining = liveTouches(trackedTouches());
    Point before = centroidOf(trackedTouches(), false);
    Point after = centroidOf(remaining, true);
    (void)before;
    // Keeps the translation when a finger leaves: with last_ at x = 150 and the origin at 130,
    // lifting one finger leaves the centroid at 100 and moves the origin to 80, again 20 apart.
    origin_.x += after.x - last_.x;
    origin_.y += after.y - last_.y;
    last_ = after;
    // The jump of the centroid is not movement, so the samples for the speed start over.
    samples_.assign(1, {event.timestamp(), after});
}

void PanGestureRecognizer::touchesCancelled(const TouchSet&, Event&) {
    if (state() == GestureRecognizerState::Began || state() == GestureRecognizerState::Changed)
        setState(GestureRecognizerState::Cancelled);
    else
        setState(GestureRecognizerState::Failed);
}

void PanGestureRecognizer::reset() {
    GestureRecognizer::reset();
    velocity_ = {};
    samples_.clear();
}

// ---------------------------------------------------------------------------------------------------------
// Two touches

void TwoTouchGestureRecognizer::setValue(double v) {
    // The next step starts from v and the fingers' present distance or angle, so later values
    // continue from the value set here.
    base_ = v;
    initial_ = measure();
}

void TwoTouchGestureRecognizer::touchesBegan(const TouchSet&, Event& event) {
    // The second finger sets the reference. Further fingers, or one put back during a running
    // gesture, leave it as it is.
    if (liveTouchCount() == 2 && state() == GestureRecognizerState::Possible) {
        initial_ = measure();
        base_ = resting_;
        value_ = resting_;
        lastTime_ = event.timestamp();
    }
}

void TwoTouchGestureRecognizer::touchesMoved(const TouchSet&, Event& event) {
    if (liveTouchCount() < 2) return;
    // The value is worked out from the start of the gesture each time, not added up move by move,
    // so rounding errors do not build up.
    std::optional<Step> next = step(measure(), initial_, base_);
    if (!next) return;
    double dt = event.timestamp() - lastTime_;
    // Two events with the same timestamp would divide by zero; the earlier velocity stays.
    if (dt > 0) {
        velocity_ = (next->value - value_) / dt;
        lastTime_ = event.timestamp();
    }
    // Stored before setState(), whose actions read it.
    value_ = next->value;
    if (state() == GestureRecognizerState::Possible) {
        if (next->farEnoughToBegin) setState(GestureRecognizerState::Began);
    } else if (state() == GestureRecognizerState::Began || state() == GestureRecognizerState::Changed) {
        setState(GestureRecognizerState::Changed);
    }
}

void TwoTouchGestureRecognizer::touchesEnded(const TouchSet&, Event&) {
    bool going = state() == GestureRecognizerState::Began || state() == GestureRecognizerState::Changed;
    if (going && liveTouchCount() < 2)
        setState(GestureRecognizerState::Ended);
    else if (!going && liveTouchCount() == 0)
        setState(GestureRecognizerState::Failed);
}

void TwoTouchGestureRecognizer::touchesCancelled(const TouchSet&, Event&) {
    bool going = state() == GestureRecognizerState::Began || state() == GestureRecognizerState::Changed;
    setState(going ? GestureRecognizerState::Cancelled : GestureRecognizerState::Failed);
}

void TwoTouchGestureRecognizer::reset() {
    GestureRecognizer::reset();
    initial_ = 0;
    value_ = resting_;
    base_ = resting_;
    velocity_ = 0;
}

// ---------------------------------------------------------------------------------------------------------
// Pinch: the scale follows the distance between the fingers.

double PinchGestureRecognizer::measure() const {
    TouchSet t = liveTouches(trackedTouches());
    if (t.size() < 2) return 0;
    return distance(t[0]->windowLocation(), t[1]->windowLocation());
}

std::optional<TwoTouchGestureRecognizer::Step> PinchGestureRecognizer::step(double now, double initial,
                                                                            double base) const {
    // Without a positive starting distance there is no ratio, so the move is skipped.
    if (initial <= 0) return std::nullopt;
    // Fingers that start 100 points apart and reach 150 turn a base of 1 into 1.5; the 50 points
    // of change exceed the 8 needed to begin.
    return Step{base * now / initial, std::abs(now - initial) > 8};
}

// ---------------------------------------------------------------------------------------------------------
// Rotation: the rotation follows the angle of the line between the fingers.

double RotationGestureRecognizer::measure() const {
    TouchSet t = liveTouches(trackedTouches());
    if (t.size() < 2) return 0;
    Point a = t[0]->windowLocation(), b = t[1]->windowLocation();
    // With y growing downwards, a positive angle turns clockwise on the screen. It depends on
    // which finger comes first, and liveTouches() keeps their order.
    return std::atan2(b.y - a.y, b.x - a.x);
}

std::optional<TwoTouchGestureRecognizer::Step> RotationGestureRecognizer::step(double now, double initial,
                                                                               double base) const {
    // atan2 jumps at half a turn, so the difference is brought back to the short way round: from
    // 3.0 to -3.0 gives -6.0, which becomes about 0.28. Beginning takes more than 0.07 radians,
    // about 4 degrees.
    double delta = now - initial;
    while (delta > M_PI) delta -= 2 * M_PI;
    while (delta < -M_PI) delta += 2 * M_PI;
    return Step{base + delta, std::abs(delta) > 0.07};
}

// ---------------------------------------------------------------------------------------------------------
// Swipe

void SwipeGestureRecognizer::touchesBegan(const TouchSet&, Event& event) {
    if (state() != GestureRecognizerState::Possible) return;
    if (liveTouchCount() > static_cast<size_t>(touchesRequired_)) {
        setState(GestureRecognizerState::Failed);
        return;
    }
    // Distance and time both start again with each finger that joins, up to the required number.
    start_ = centroidOf(trackedTouches(), true);
    startTime_ = event.timestamp();
}

void SwipeGestureRecognizer::touchesMoved(const TouchSet&, Event& event) {
    if (state() != GestureRecognizerState::Possible) return;
    // Until all required fingers are down, and after one has lifted, movement is not judged.
    if (liveTouchCount() != static_cast<size_t>(touchesRequired_)) return;
    if (event.timestamp() - startTime_ > maximumDuration) {
        setState(GestureRecognizerState::Failed);
        return;
    }
    Point c = centroidOf(trackedTouches(), true);
    // Directions are the view's own: a turned interface turns them against the window's.
    Point d = vectorToView({c.x - start_.x, c.y - start_.y}, view());
    double dx = d.x, dy = d.y;
    double main = std::max(std::abs(dx), std::abs(dy));
    // Short movements leave the swipe undecided; the first one to reach the minimum distance
    // decides it either way.
    if (main < minimumDistance) return;
    unsigned dir;
    double cross;
    // An exact diagonal counts as horizontal here, but its cross movement then exceeds half the
    // main one and it fails below.
    if (std::abs(dx) >= std::abs(dy)) {
        dir = dx > 0 ? SwipeGestureRecognizerDirectionRight : SwipeGestureRecognizerDirectionLeft;
        cross = std::abs(dy);
    } else {
        dir = dy > 0 ? SwipeGestureRecognizerDirectionDown : SwipeGestureRecognizerDirectionUp;
        cross = std::abs(dx);
    }
    // direction_ is a bit mask and may allow several directions. A movement of 60 to the right and
    // 20 down passes, since 20 is at most 30; with 40 down it fails.
    if ((direction_ & dir) && cross <= main / 2)
        setState(GestureRecognizerState::Ended);
    else
        setState(GestureRecognizerState::Failed);
}

// Recognition happens while the fingers are down, as touchesMoved() needs the required number of
// live touches. If the last one lifts with nothing decided, the swipe has failed.
void SwipeGestureRecognizer::touchesEnded(const TouchSet& touches, Event& event) {
    touchesMoved(touches, event);
    if (state() == GestureRecognizerState::Possible && liveTouchCount() == 0)
        setState(GestureRecognizerState::Failed);
}

void SwipeGestureRecognizer::touchesCancelled(const TouchSet&, Event&) {
    setState(GestureRecognizerState::Failed);
}

void SwipeGestureRecognizer::reset() { GestureRecognizer::reset(); }

}  // namespace platform

/*
 * Scrolls and zooms content by moving the view's bounds origin. Pan events, wheel turns, animated
 * scrolls and zooms end up in applyOffset, and setBounds then runs the layout hook, refreshes the
 * indicators and tells the delegate. Movement without a finger is a Motion that step advances on
 * the main run loop; motionGeneration_ tells a queued step whether its motion is still the current
 * one. Delegate calls can re-enter the view, so state is settled before them or checked again
 * after. initWithFrame must run before use, since it creates the recognizers and indicator layers.
 */
#include "platform/ui/ScrollView.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ViewAnimation.h"

namespace platform {

namespace {

constexpr double kFrame = 1.0 / 60;      // seconds between motion steps
constexpr double kAnimatedScroll = 0.3;  // setContentOffset(animated) duration
constexpr double kSnapLambda = 10;       // decay rate of page snaps and bounce-backs (per second)
constexpr double kRestDistance = 0.5;    // points from the target where a motion stops
constexpr double kMaxMotion = 8;         // seconds a motion may run at most
constexpr double kIndicatorHide = 0.5;   // seconds the indicators stay after scrolling stops
constexpr double kIndicatorThickness = 3;
constexpr double kPageFlick = 300;  // points per second that turn a page however short the drag
constexpr double kIndicatorMargin = 2;

ScrollView* scrollViewOf(const GestureRecognizer& g) { return static_cast<ScrollView*>(g.view()); }

// The scroll view's own pan and pinch run together (a pinch may also move the content).
class ScrollViewPan : public PanGestureRecognizer {
public:
    using PanGestureRecognizer::PanGestureRecognizer;
    // Weak, because the pan and the pinch refer to each other and strong pointers would keep both
    // alive. Once the sibling is gone, lock() gives null, which equals no recognizer's address,
    // and the two tests below answer true.
    std::weak_ptr<GestureRecognizer> sibling;
    void touchesBegan(const TouchSet& touches, Event& event) override {
        // The counts match when the arriving touches are the only live ones, so a finger added to
        // a touch already under way does not stop the scrolling again.
        if (auto* s = scrollViewOf(*this); s && liveTouchCount() == touches.size())
            s->touchDownStopsScrolling();
        PanGestureRecognizer::touchesBegan(touches, event);
    }
    bool canBePreventedByGestureRecognizer(const GestureRecognizer& other) const override {
        return &other != sibling.lock().get();
    }
    bool canPreventGestureRecognizer(const GestureRecognizer& other) const override {
        return &other != sibling.lock().get();
    }

protected:
    // The movement comes in window coordinates; the scroll view judges it along its own axes, which a
    // turned interface has turned against the window's.
    bool shouldBeginWithMovement(Point delta) const override {
        auto* s = scrollViewOf(*this);
        if (!s) return false;
        // Converting both the origin and the movement and then subtracting cancels the view's
        // position, leaving just the turn and scale applied to the movement.
        Point a = s->convertPointFromView({0, 0}, nullptr);
        Point b = s->convertPointFromView(delta, nullptr);
        return s->panShouldBegin({b.x - a.x, b.y - a.y});
    }
};

class ScrollViewPinch : public PinchGestureRecognizer {
public:
    using PinchGestureRecognizer::PinchGestureRecognizer;
    std::weak_ptr<GestureRecognizer> sibling;
    void touchesBegan(const TouchSet& touches, Event& event) override {
        auto* s = scrollViewOf(*this);
        auto d = s ? s->delegate() : nullptr;
        // Zooming needs a delegate, a real range between the limits and a view to zoom. Both
        // limits start at 1, so a scroll view does not pinch until they are widened.
        bool zoomable =
            d && s->minimumZoomScale() < s->maximumZoomScale() && d->viewForZoomingInScrollView(*s);
        if (!zoomable) {
            // Failing at the first touch takes the pinch out of play before it tracks anything.
            setState(GestureRecognizerState::Failed);
            return;
        }
        PinchGestureRecognizer::touchesBegan(touches, event);
    }
    bool canBePreventedByGestureRecognizer(const GestureRecognizer& other) const override {
        return &other != sibling.lock().get();
    }
    bool canPreventGestureRecognizer(const GestureRecognizer& other) const override {
        return &other != sibling.lock().get();
    }
};

double scaledFrame() {
    // Zero means that motions should finish at once; callers then post the next step without
    // delay. A time scale of 2 gives 1/30 second between steps.
    double scale = ViewAnimation::areAnimationsEnabled() ? ViewAnimation::timeScale() : 0;
    return kFrame * scale;
}

double rubberBand(double raw, double lo, double hi) {
    // Half of the overshoot is shown: with lo at 0, a raw offset of -40 becomes -20.
    if (raw < lo) return lo - (lo - raw) / 2;
    if (raw > hi) return hi + (raw - hi) / 2;
    return raw;
}

}  // namespace

// One movement in progress. It exists exactly while the view moves by itself, which is what
// isAnimatingScroll reports.
struct ScrollView::Motion {
    Point start;
    Point target;
    double param = 0;  // decay rate (exponential) or duration (eased)
    bool exponential = false;
    bool decelerating = false;
    double startTime = 0;  // Clock time the motion started
};

ScrollView::ScrollView() = default;
ScrollView::~ScrollView() {
    // The pending indicator timer is cancelled here; queued steps hold a weak pointer and do
    // nothing once the view is gone.
    ++motionGeneration_;
    if (indicatorTimer_) RunLoop::main().cancel(indicatorTimer_);
}

void ScrollView::initWithFrame(const Rect& frame) {
    View::initWithFrame(frame);
    setClipsToBounds(true);
    // The handlers find the scroll view through the recognizer instead of capturing it, so the
    // view does not end up owning itself through its own recognizers.
    auto pan = std::make_shared<ScrollViewPan>([](GestureRecognizer& g) {
        if (auto* s = scrollViewOf(g)) s->panChanged();
    });
    auto pinch = std::make_shared<ScrollViewPinch>([](GestureRecognizer& g) {
        if (auto* s = scrollViewOf(g)) s->pinchChanged();
    });
    pan->sibling = pinch;
    pinch->sibling = pan;
    pan_ = pan;
    pinch_ = pinch;
    addGestureRecognizer(pan_);
    addGestureRecognizer(pinch_);
    verticalIndicator_ = Layer::create();
    horizontalIndicator_ = Layer::create();
    // The bars are made hidden and without a parent; updateIndicators adds them to the layer the
    // first time they are shown.
    for (auto& l : {verticalIndicator_, horizontalIndicator_}) {
        l->setHidden(true);
        l->setCornerRadius(kIndicatorThickness / 2);
        l->setBackgroundColor(Color{0, 0, 0, 0.5});
    }
}

const std::shared_ptr<PanGestureRecognizer>& ScrollView::panGestureRecognizer() const { return pan_; }
const std::shared_ptr<PinchGestureRecognizer>& ScrollView::pinchGestureRecognizer() const { return pinch_; }

// ---- geometry ----

void ScrollView::setContentSize(Size size) {
    // The offset is not clamped here, so it stays where it is even if the new size puts it past an
    // edge.
    contentSize_ = size;
    updateIndicators(false);
}

void ScrollView::setContentInset(EdgeInsets insets) {
    contentInset_ = insets;
    updateIndicators(false);
}

Point ScrollView::minimumContentOffset() const { return {-contentInset_.left, -contentInset_.top}; }

Point ScrollView::maximumContentOffset() const {
    Size b = bounds().size;
    Point lo = minimumContentOffset();
    // Content smaller than the view must not give a maximum below the minimum: 300 points in a 480
    // point view would give -180, and the result is 0 instead. That makes the axis unscrollable
    // and keeps the std::clamp calls valid, which need lo <= hi.
    return {std::max(lo.x, contentSize_.width + contentInset_.right - b.width),
            std::max(lo.y, contentSize_.height + contentInset_.bottom - b.height)};
}

Point ScrollView::clampOffset(Point p) const {
    Point lo = minimumContentOffset(), hi = maximumContentOffset();
    return {std::clamp(p.x, lo.x, hi.x), std::clamp(p.y, lo.y, hi.y)};
}

bool ScrollView::canScrollHorizontally() const {
    return maximumContentOffset().x > minimumContentOffset().x || (bounces_ && alwaysBounceHorizontal_);
}

bool ScrollView::canScrollVertically() const {
    return maximumContentOffset().y > minimumContentOffset().y || (bounces_ && alwaysBounceVertical_);
}

void ScrollView::setFrame(const Rect& frame) {
    Point before = contentOffset();
    View::setFrame(frame);
    // A change of size alone is not reported as scrolling.
    if (contentOffset() != before) {
        contentOffsetDidChange();
        if (auto d = delegate()) d->scrollViewDidScroll(*this);
    }
}

void ScrollView::setBounds(const Rect& b) {
    Point before = contentOffset();
    View::setBounds(b);
    // Writing the same offset again stops here, so the delegate hears of real moves only.
    if (contentOffset() == before) return;
    // The hook comes before the delegate so that a subclass has laid out its content for the new
    // offset when scrollViewDidScroll runs.
    contentOffsetDidChange();
    updateIndicators(dragging_ || decelerating_ || motion_ != nullptr);
    if (auto d = delegate()) d->scrollViewDidScroll(*this);
}

void ScrollView::applyOffset(Point p) { setBounds(Rect(p, bounds().size)); }

void ScrollView::setContentOffset(Point offset, bool animated) {
    if (!animated) {
        stopMotion(false);
        applyOffset(offset);
        return;
    }
    // The target is not clamped, so a caller may animate to a place past the edges.
    startMotion(offset, kAnimatedScroll, false, false);
}

void ScrollView::scrollRectToVisible(const Rect& rect, bool animated) {
    Rect visible = bounds();
    Point p = contentOffset();
    auto axis = [](double offset, double viewLength, double lo, double length) {
        // A rectangle longer than the view, or one starting before it, is aligned at its start.
        // Otherwise the end is brought just into view: with offset 100, a view of 480 and a
        // rectangle from 600 to 650, the result is 650 - 480 = 170.
        if (length >= viewLength || lo < offset) return lo;
        if (lo + length > offset + viewLength) return lo + length - viewLength;
        return offset;
    };
    p.x = axis(p.x, visible.width(), rect.x(), rect.width());
    p.y = axis(p.y, visible.height(), rect.y(), rect.height());
    p = clampOffset(p);
    if (p == contentOffset()) return;
    setContentOffset(p, animated);
}

void ScrollView::setScrollEnabled(bool e) {
    scrollEnabled_ = e;
    pan_->setEnabled(e);
}

void ScrollView::setCanCancelContentTouches(bool c) {
    canCancelContentTouches_ = c;
    pan_->setCancelsTouchesInView(c);
}

// The limits keep the logarithm in endDrag negative and away from zero, so the decay rate there
// stays between about 0.1 and 693 per second and can be divided by.
void ScrollView::setDecelerationRate(double r) { decelerationRate_ = std::clamp(r, 0.5, 0.9999); }

void ScrollView::scrollToTop() {
    if (!scrollsToTop_) return;
    auto d = delegate();
    if (d && !d->scrollViewShouldScrollToTop(*this)) return;
    // Only the vertical offset changes, and the top includes the inset: a top inset of 64 gives a
    // target of -64.
    Point target{contentOffset().x, minimumContentOffset().y};
    startMotion(target, kAnimatedScroll, false, false);
    // The delegate hears about it once the motion ends (see finishMotion).
    scrollingToTop_ = true;
}

// ---- dragging ----

bool ScrollView::panShouldBegin(Point delta) const {
    if (!scrollEnabled_) return false;
    bool h = canScrollHorizontally(), v = canScrollVertically();
    // A view that scrolls both ways takes any movement. One that scrolls along a single axis takes
    // it only if that axis has at least half of the movement, which leaves the crosswise drags to
    // others.
    if (h && v) return true;
    if (h) return std::abs(delta.x) >= std::abs(delta.y);
    if (v) return std::abs(delta.y) >= std::abs(delta.x);
    return false;
}

bool ScrollView::scrollByWheel(Point delta) {
    if (!scrollEnabled_ || dragging_ || zooming_) return false;
    bool h = canScrollHorizontally() && delta.x != 0, v = canScrollVertically() && delta.y != 0;
    if (!h && !v) return false;
    if (!h) delta.x = 0;
    if (!v) delta.y = 0;
    // A turn during a deceleration or an animated scroll goes on from where the content is now.
    stopMotion(false);
    Point current = contentOffset();
    if (pagingEnabled_) {
        // A paged view turns one page the wheel's way.
        Size page = bounds().size;
        // Counts from the nearest page: at offset 330 with pages of 320, round gives page 1, and a
        // positive turn leads to page 2 at 640. The amount of the turn does not matter, just its
        // sign.
        auto axis = [](double now, double d, double length) {
            if (d == 0 || length <= 0) return now;
            return (std::round(now / length) + (d > 0 ? 1 : -1)) * length;
        };
        Point target = clampOffset({axis(current.x, delta.x, page.width), axis(current.y, delta.y, page.height)});
        if (target != current) startMotion(target, kSnapLambda, true, true);
        // The turn counts as taken even at the last page, where nothing moves, so a view around
        // this one does not scroll in its place.
        return true;
    }
    Point target = clampOffset({current.x + delta.x, current.y + delta.y});
    if (target != current) {
        applyOffset(target);
        updateIndicators(true);
        scheduleIndicatorHide();
    }
    return true;
}

void ScrollView::touchDownStopsScrolling() {
    tracking_ = true;
    // Only a glide is caught by a finger; an animated setContentOffset runs on until a drag really
    // begins.
    if (motion_ && motion_->decelerating) stopMotion(false);
}

void ScrollView::beginDrag() {
    // Stopping first fixes the offset that dragStartOffset_ records below. The interrupted motion
    // is not reported as ended.
    stopMotion(false);
    tracking_ = true;
    dragging_ = true;
    dragStartOffset_ = contentOffset();
    lockedAxis_ = 0;
    if (directionalLock_) {
        Point t = pan_->translationInView(this);
        // An axis is locked only when it has more than twice the movement of the other: (30, 10)
        // locks x, while (30, 20) leaves both free for the whole drag.
        if (std::abs(t.x) > 2 * std::abs(t.y))
            lockedAxis_ = 1;
        else if (std::abs(t.y) > 2 * std::abs(t.x))
            lockedAxis_ = 2;
    }
    if (auto d = delegate()) d->scrollViewWillBeginDragging(*this);
}

void ScrollView::panChanged() {
    if (zooming_) return;
    auto state = pan_->state();
    if (state == GestureRecognizerState::Began) beginDrag();
    if (!dragging_) return;
    if (state == GestureRecognizerState::Began || state == GestureRecognizerState::Changed) {
        Point t = pan_->translationInView(this);
        // The offset is computed from the drag's start, not from the last event, so the rubber
        // band does not add up from one event to the next. Content follows the finger, hence the
        // minus: starting at 100, a finger moving down 50 gives 50.
        Point raw{dragStartOffset_.x - t.x, dragStartOffset_.y - t.y};
        Point lo = minimumContentOffset(), hi = maximumContentOffset();
        // Starting from the current offset leaves an axis that is locked or cannot scroll
        // unchanged.
        Point p = contentOffset();
        if (canScrollHorizontally() && lockedAxis_ != 2)
            p.x = bounces_ ? rubberBand(raw.x, lo.x, hi.x) : std::clamp(raw.x, lo.x, hi.x);
        if (canScrollVertically() && lockedAxis_ != 1)
            p.y = bounces_ ? rubberBand(raw.y, lo.y, hi.y) : std::clamp(raw.y, lo.y, hi.y);
        applyOffset(p);
        return;
    }
    endDrag();
}

void ScrollView::endDrag() {
    bool cancelled = pan_->state() != GestureRecognizerState::Ended;
    // A cancelled drag ends without momentum. The sign is then flipped because the offset runs
    // against the finger.
    Point v = cancelled ? Point{} : pan_->velocityInView(this);
    v = {-v.x, -v.y};
    if (!canScrollHorizontally() || lockedAxis_ == 2) v.x = 0;
    if (!canScrollVertically() || lockedAxis_ == 1) v.y = 0;
    Point current = contentOffset();
    Point target;
    // Turns a rate per millisecond into a decay per second: 0.998 gives about 2, and 0.99 about
    // 10.
    double lambda = -1000 * std::log(decelerationRate_);
    bool snap = false;
    if (pagingEnabled_) {
        Size page = bounds().size;
        auto axis = [](double start, double now, double velocity, double length) {
            if (length <= 0) return now;
            double from = std::round(start / length);
            double index;
            // A flick goes to the next page in its direction, a slower release to the nearest one.
            // With pages of 320 and a drag from 320 to 400, a velocity of 500 gives floor(1.25) +
            // 1 = 2, and no velocity gives 1. The clamp below allows at most one page from where
            // the drag began.
            if (velocity > kPageFlick)
                index = std::floor(now / length) + 1;
            else if (velocity < -kPageFlick)
                index = std::ceil(now / length) - 1;
            else
                index = std::round(now / length);
            index = std::clamp(index, from - 1, from + 1);
            return index * length;
        };
        target = clampOffset({axis(dragStartOffset_.x, current.x, v.x, page.width),
                              axis(dragStartOffset_.y, current.y, v.y, page.height)});
        snap = true;
    } else {
        // A velocity that decays at lambda covers v / lambda in total, so 1000 points per second
        // at a rate of 2 glides 500 points.
        Point natural{current.x + v.x / lambda, current.y + v.y / lambda};
        target = clampOffset(natural);
        // Released past an edge, the content is pulled back at the faster snap rate.
        if (clampOffset(current) != current) snap = true;
    }
    // The delegate may rewrite the target, so the test for whether there is any way left to go has
    // to follow this call. The new target is not clamped again.
    if (auto d = delegate()) d->scrollViewWillEndDragging(*this, v, &target);
    bool decelerate = std::hypot(target.x - current.x, target.y - current.y) >= kRestDistance;
    // Cleared before the delegate is told, so isDragging() is already false in
    // scrollViewDidEndDragging.
    tracking_ = false;
    dragging_ = false;
    if (auto d = delegate()) d->scrollViewDidEndDragging(*this, decelerate);
    if (!decelerate) {
        if (current != target) applyOffset(target);
        scheduleIndicatorHide();
        return;
    }
    // Set before the call so that isDecelerating() is true in it. If the delegate starts an
    // animated scroll there, startMotion clears the flag and the glide below does not replace that
    // scroll.
    decelerating_ = true;
    if (auto d = delegate()) d->scrollViewWillBeginDecelerating(*this);
    if (!decelerating_) return;  // the delegate stopped it
    startMotion(target, snap ? std::max(lambda, kSnapLambda) : lambda, true, true);
}

// ---- motion on the frame timer ----

void ScrollView::startMotion(Point target, double param, bool exponential, bool decelerating) {
    // A new number makes the steps still queued for an earlier motion return without effect. That
    // motion is replaced without an end call to the delegate.
    std::uint64_t generation = ++motionGeneration_;
    motion_ = std::make_unique<Motion>();
    motion_->start = contentOffset();
    motion_->target = target;
    motion_->param = param;
    motion_->exponential = exponential;
    motion_->decelerating = decelerating;
    motion_->startTime = Clock::now();
    decelerating_ = decelerating;
    updateIndicators(true);
    // A weak pointer keeps a queued step from holding the view alive.
    std::weak_ptr<View> weak = sharedView();
    auto next = [weak, generation] {
        if (auto v = weak.lock()) static_cast<ScrollView*>(v.get())->step(generation);
    };
    double frame = scaledFrame();
    if (frame > 0)
        RunLoop::main().postAfter(frame, next);
    else
        RunLoop::main().post(next);
}

void ScrollView::stopMotion(bool notify) {
    if (!motion_) return;
    ++motionGeneration_;
    bool wasDecelerating = motion_->decelerating;
    // The state is cleared before the delegate hears, so a motion it starts from the callback is
    // not wiped out afterwards.
    motion_.reset();
    decelerating_ = false;
    scrollingToTop_ = false;
    if (notify) {
        if (auto d = delegate()) {
            if (wasDecelerating)
                d->scrollViewDidEndDecelerating(*this);
            else
                d->scrollViewDidEndScrollingAnimation(*this);
        }
    }
    scheduleIndicatorHide();
}

void ScrollView::step(std::uint64_t generation) {
    if (generation != motionGeneration_ || !motion_) return;
    // Keeps the view alive through the delegate calls below, which might release the last other
    // reference.
    auto self = sharedView();
    Motion& m = *motion_;
    double frame = scaledFrame();
    // Positions follow the clock, so a late frame (or a test's jump in time) lands where it should.
    double elapsed = frame > 0 ? (Clock::now() - m.startTime) * kFrame / frame : kMaxMotion;
    Point p;
    bool done;
    if (m.exponential) {
        // The remaining distance shrinks by the factor k: 100 points at a rate of 10 fall below
        // half a point after about 0.53 seconds.
        double k = std::exp(-m.param * elapsed);
        p = {m.target.x - (m.target.x - m.start.x) * k, m.target.y - (m.target.y - m.start.y) * k};
        done = std::hypot(m.target.x - p.x, m.target.y - p.y) < kRestDistance || elapsed >= kMaxMotion;
    } else {
        double f = m.param > 0 ? std::min(1.0, elapsed / m.param) : 1.0;
        // Starts fast and slows to a stop: halfway through the time, three quarters of the way is
        // done.
        double eased = 1 - (1 - f) * (1 - f);
        p = {m.start.x + (m.target.x - m.start.x) * eased, m.start.y + (m.target.y - m.start.y) * eased};
        done = f >= 1;
    }
    // Lands exactly on the target, since the exponential curve only comes near it.
    if (done) p = m.target;
    // The delegate may stop or replace the motion in this call, which destroys what m refers to; m
    // must not be used after it.
    applyOffset(p);
    if (generation != motionGeneration_) return;  // the delegate started something else
    if (done) {
        finishMotion();
        return;
    }
    std::weak_ptr<View> weak = self;
    auto next = [weak, generation] {
        if (auto v = weak.lock()) static_cast<ScrollView*>(v.get())->step(generation);
    };
    if (frame > 0)
        RunLoop::main().postAfter(frame, next);
    else
        RunLoop::main().post(next);
}

void ScrollView::finishMotion() {
    // Read first, because stopMotion clears the flag. The delegate hears that the animation ended
    // and then that the top was reached.
    bool toTop = scrollingToTop_;
    stopMotion(true);
    if (toTop)
        if (auto d = delegate()) d->scrollViewDidScrollToTop(*this);
}

// ---- indicators ----

void ScrollView::updateIndicators(bool show) {
    Rect b = bounds();
    Point lo = minimumContentOffset(), hi = maximumContentOffset();
    auto place = [&](const std::shared_ptr<Layer>& l, bool vertical, bool wanted) {
        double viewLength = vertical ? b.height() : b.width();
        double content = vertical ? contentSize_.height + contentInset_.top + contentInset_.bottom
                                  : contentSize_.width + contentInset_.left + contentInset_.right;
        bool scrollable = vertical ? hi.y > lo.y : hi.x > lo.x;
        if (!wanted || !scrollable || content <= 0) {
            l->setHidden(true);
            return;
        }
        double trackStart = vertical ? indicatorInsets_.top : indicatorInsets_.left;
        double track = viewLength - trackStart -
                       (vertical ? indicatorInsets_.bottom : indicatorInsets_.right) - 2 * kIndicatorMargin;
        // The bar takes the share of the track that the view takes of the content, but at least 6
        // points. A 480 point view on 960 points of content has a track of 476 and a bar of 238.
        double length = std::max(kIndicatorThickness * 2, track * viewLength / content);
        double offset = vertical ? b.y() - lo.y : b.x() - lo.x;
        double range = vertical ? hi.y - lo.y : hi.x - lo.x;
        // Clamped so that the bar stays in its track while the content is pulled past an edge.
        double f = range > 0 ? std::clamp(offset / range, 0.0, 1.0) : 0;
        double along = trackStart + kIndicatorMargin + (track - length) * f;
        Color c =
            indicatorStyle_ == ScrollViewIndicatorStyle::White ? Color{1, 1, 1, 0.5} : Color{0, 0, 0, 0.5};
        l->setBackgroundColor(c);
        // The layers lie in the scrolled coordinates, so the bounds origin is added to hold the
        // bars still against the view.
        if (vertical)
            l->setFrame(Rect(b.maxX() - kIndicatorThickness - kIndicatorMargin - indicatorInsets_.right,
                             b.y() + along, kIndicatorThickness, length));
        else
            l->setFrame(Rect(b.x() + along,
                             b.maxY() - kIndicatorThickness - kIndicatorMargin - indicatorInsets_.bottom,
                             length, kIndicatorThickness));
        if (show) {
            layer().addSublayer(l);  // kept above the content
            l->setHidden(false);
        }
    };
    // Without show, bars are only refreshed if one is visible already, and a hidden one stays
    // hidden. This is worked out before the calls below, which may hide a bar.
    bool keep = show || !verticalIndicator_->isHidden() || !horizontalIndicator_->isHidden();
    place(verticalIndicator_, true, showsVertical_ && keep);
    place(horizontalIndicator_, false, showsHorizontal_ && keep);
}

void ScrollView::scheduleIndicatorHide() {
    // Restarts the wait, so the bars go half a second after the latest scrolling.
    if (indicatorTimer_) RunLoop::main().cancel(indicatorTimer_);
    std::weak_ptr<View> weak = sharedView();
    indicatorTimer_ = RunLoop::main().postAfter(kIndicatorHide * (scaledFrame() > 0 ? 1 : 0), [weak] {
        auto v = weak.lock();
        if (!v) return;
        auto* s = static_cast<ScrollView*>(v.get());
        // The timer has fired, so its number must not be cancelled later.
        s->indicatorTimer_ = 0;
        // A drag or motion that began meanwhile keeps the bars.
        if (s->dragging_ || s->motion_) return;
        s->verticalIndicator_->setHidden(true);
        s->horizontalIndicator_->setHidden(true);
    });
}

void ScrollView::flashScrollIndicators() {
    updateIndicators(true);
    scheduleIndicatorHide();
}

bool ScrollView::isVerticalScrollIndicatorVisible() const {
    // A bar that was never shown has no parent layer yet.
    return verticalIndicator_->superlayer() && !verticalIndicator_->isHidden();
}
bool ScrollView::isHorizontalScrollIndicatorVisible() const {
    return horizontalIndicator_->superlayer() && !horizontalIndicator_->isHidden();
}
Rect ScrollView::verticalScrollIndicatorFrame() const { return verticalIndicator_->frame(); }

// ---- zoom ----

std::shared_ptr<View> ScrollView::zoomView() {
    // The delegate is asked anew each time, and the answer may be null.
    auto d = delegate();
    return d ? d->viewForZoomingInScrollView(*this) : nullptr;
}

void ScrollView::applyZoom(double scale, Point anchorInView) {
    auto view = zoomView();
    if (!view || scale <= 0) return;
    // The content point under the anchor stays under it.
    Point offset = contentOffset();
    // Example for one axis: offset 100, anchor 50 and a scale going from 1 to 2. The content point
    // 150 moves to 300, so the offset becomes 300 - 50 = 250.
    Point contentPoint{offset.x + anchorInView.x, offset.y + anchorInView.y};
    // Needs the old scale, so it comes before the assignment.
    double ratio = scale / zoomScale_;
    zoomScale_ = scale;
    Size natural = view->bounds().size;
    view->setTransform(AffineTransform::scale(scale, scale));
    // The transform scales about the centre, so the centre is moved to keep the view's top left
    // corner at the content's origin.
    view->setCenter({natural.width * scale / 2, natural.height * scale / 2});
    // Set directly, without the virtual setContentSize, so a subclass's override does not run for
    // a zoom.
    contentSize_ = {natural.width * scale, natural.height * scale};
    Point next{contentPoint.x * ratio - anchorInView.x, contentPoint.y * ratio - anchorInView.y};
    // During a pinch the content may pass its edges; finishZoom brings it back.
    applyOffset(zooming_ ? next : clampOffset(next));
    if (auto d = delegate()) d->scrollViewDidZoom(*this);
}

void ScrollView::setZoomScale(double scale, bool animated) {
    (void)animated;  // the end state applies at once, as view animations do
    auto view = zoomView();
    if (!view) return;
    // The inner max keeps the clamp valid when the maximum is set below the minimum.
    scale = std::clamp(scale, minimumZoomScale_, std::max(minimumZoomScale_, maximumZoomScale_));
    Size b = bounds().size;
    applyZoom(scale, {b.width / 2, b.height / 2});
    applyOffset(clampOffset(contentOffset()));
}

void ScrollView::zoomToRect(const Rect& rect, bool animated) {
    auto view = zoomView();
    if (!view || rect.isEmpty()) return;
    Size b = bounds().size;
    // The smaller ratio makes the whole rectangle fit: 100 x 100 in a 320 x 480 view gives 3.2.
    double scale = std::min(b.width / rect.width(), b.height / rect.height());
    scale = std::clamp(scale, minimumZoomScale_, std::max(minimumZoomScale_, maximumZoomScale_));
    // Comes before the target is clamped, because the zoom sets the content size that the clamp
    // uses. Only the move of the offset can be animated.
    setZoomScale(scale, false);
    Point target{rect.midX() * scale - b.width / 2, rect.midY() * scale - b.height / 2};
    setContentOffset(clampOffset(target), animated);
}

void ScrollView::pinchChanged() {
    auto view = zoomView();
    auto state = pinch_->state();
    if (!view) return;
    if (state == GestureRecognizerState::Began) {
        stopMotion(false);
        // From here on panChanged ignores the pan, so the pinch alone moves the content.
        zooming_ = true;
        pinchStartScale_ = zoomScale_;
        Point at = pinch_->locationInView(this);
        // Dividing by the scale gives a point that stays valid as the zoom changes.
        pinchAnchor_ = {at.x / zoomScale_, at.y / zoomScale_};
        if (auto d = delegate()) d->scrollViewWillBeginZooming(*this, view.get());
    }
    if (!zooming_) return;
    if (state == GestureRecognizerState::Began || state == GestureRecognizerState::Changed) {
        double s = pinchStartScale_ * pinch_->scale();
        double lo = minimumZoomScale_, hi = std::max(minimumZoomScale_, maximumZoomScale_);
        // Past the limits the scale moves at a quarter of the pinch when it bounces, not at all otherwise.
        if (s < lo) s = bouncesZoom_ ? lo * std::pow(s / lo, 0.25) : lo;
        // With a maximum of 2, a pinch asking for 4 shows 2 * 2^0.25, about 2.38.
        if (s > hi) s = bouncesZoom_ ? hi * std::pow(s / hi, 0.25) : hi;
        Point at = pinch_->locationInView(this);
        Point anchor{at.x - contentOffset().x, at.y - contentOffset().y};
        applyZoom(s, anchor);
        // The content point that was under the fingers' centre when the pinch began follows that centre.
        applyOffset({pinchAnchor_.x * zoomScale_ - anchor.x, pinchAnchor_.y * zoomScale_ - anchor.y});
        return;
    }
    finishZoom();
}

void ScrollView::finishZoom() {
    // Cleared first, so that applyZoom below keeps the offset within the edges.
    zooming_ = false;
    auto view = zoomView();
    double lo = minimumZoomScale_, hi = std::max(minimumZoomScale_, maximumZoomScale_);
    double settled = std::clamp(zoomScale_, lo, hi);
    if (settled != zoomScale_) {
        // True just during this call, so the delegate can tell the settling from the pinch in the
        // callbacks it causes.
        zoomBouncing_ = true;
        Size b = bounds().size;
        applyZoom(settled, {b.width / 2, b.height / 2});
        zoomBouncing_ = false;
    }
    applyOffset(clampOffset(contentOffset()));
    if (auto d = delegate()) d->scrollViewDidEndZooming(*this, view.get(), zoomScale_);
}

}  // namespace platform

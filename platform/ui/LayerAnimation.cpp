// GCC reports copies of the colour alternative of AnimationValue as maybe-uninitialized when building
// with sanitizers (a known false positive with std::variant); every alternative is fully initialized.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include "platform/ui/LayerAnimation.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Layer.h"
#include "platform/ui/ViewAnimation.h"

namespace platform {

namespace {

// Converts animation seconds to run loop seconds. With animations disabled the scale is 0, so
// delays collapse to 0 but the callbacks are still scheduled; a time scale of 2 turns 0.25 into
// 0.5.
double scaled(double seconds) {
    double scale = ViewAnimation::areAnimationsEnabled() ? ViewAnimation::timeScale() : 0;
    return std::max(0.0, seconds * scale);
}

// a + (b - a) * f for the kinds that interpolate; the later value past the middle otherwise.
AnimationValue mix(const AnimationValue& a, const AnimationValue& b, double f) {
    if (a.index() != b.index()) return f < 0.5 ? a : b;
    auto lerp = [f](double x, double y) { return x + (y - x) * f; };
    if (auto* x = std::get_if<double>(&a)) return lerp(*x, std::get<double>(b));
    if (auto* x = std::get_if<Point>(&a)) {
        const Point& y = std::get<Point>(b);
        return Point{lerp(x->x, y.x), lerp(x->y, y.y)};
    }
    if (auto* x = std::get_if<Size>(&a)) {
        const Size& y = std::get<Size>(b);
        return Size{lerp(x->width, y.width), lerp(x->height, y.height)};
    }
    if (auto* x = std::get_if<Rect>(&a)) {
        const Rect& y = std::get<Rect>(b);
        return Rect(lerp(x->x(), y.x()), lerp(x->y(), y.y()), lerp(x->width(), y.width()),
                    lerp(x->height(), y.height()));
    }
    if (auto* x = std::get_if<Color>(&a)) {
        const Color& y = std::get<Color>(b);
        return Color(lerp(x->red(), y.red()), lerp(x->green(), y.green()), lerp(x->blue(), y.blue()),
                     lerp(x->alpha(), y.alpha()));
    }
    if (auto* x = std::get_if<Transform3D>(&a)) {
        const Transform3D& y = std::get<Transform3D>(b);
        Transform3D out;
        for (size_t i = 0; i < out.m.size(); ++i) out.m[i] = lerp(x->m[i], y.m[i]);
        return out;
    }
    return f < 0.5 ? a : b;
}

// Applies a by-value to a from-value for BasicAnimation::endValue. Rect and Color have no sum
// here, and neither do two different kinds, so these give no value.
std::optional<AnimationValue> add(const AnimationValue& a, const AnimationValue& b) {
    if (a.index() != b.index()) return std::nullopt;
    if (auto* x = std::get_if<double>(&a)) return *x + std::get<double>(b);
    if (auto* x = std::get_if<Point>(&a)) {
        const Point& y = std::get<Point>(b);
        return Point{x->x + y.x, x->y + y.y};
    }
    if (auto* x = std::get_if<Size>(&a)) {
        const Size& y = std::get<Size>(b);
        return Size{x->width + y.width, x->height + y.height};
    }
    if (auto* x = std::get_if<Transform3D>(&a)) return x->concat(std::get<Transform3D>(b));
    return std::nullopt;
}

}  // namespace

// The curves map 0 to 0 and 1 to 1. At t = 0.25 ease-in gives 0.0625, ease-out 0.4375 and
// ease-in-ease-out 0.15625. t is not clamped here; valueAtFraction clamps it before calling.
double ease(MediaTimingFunction function, double t) {
    switch (function) {
        case MediaTimingFunction::EaseIn:
            return t * t;
        case MediaTimingFunction::EaseOut:
            return 1 - (1 - t) * (1 - t);
        case MediaTimingFunction::EaseInEaseOut:
        case MediaTimingFunction::Default:
            return t * t * (3 - 2 * t);
        case MediaTimingFunction::Linear:
            break;
    }
    return t;
}

// ---- LayerAnimation ----

void LayerAnimation::setValueForKey(const std::string& key, const std::string& value) {
    for (auto& [k, v] : values_)
        if (k == key) {
            v = value;
            return;
        }
    values_.push_back({key, value});
}

std::optional<std::string> LayerAnimation::valueForKey(const std::string& key) const {
    for (auto& [k, v] : values_)
        if (k == key) return v;
    return std::nullopt;
}

// A repeat count of 0 or less counts as one pass, and a speed of 0 or less leaves the time
// undivided. For example, 0.25 s repeated twice with autoreverse at speed 2 gives 0.25 × 2 × 2 ÷ 2
// = 0.5 s. The begin time is not included.
double LayerAnimation::activeDuration() const {
    double cycles = repeatCount_ > 0 ? repeatCount_ : 1;
    double total = std::max(0.0, duration_) * cycles * (autoreverses_ ? 2 : 1);
    return speed_ > 0 ? total / speed_ : total;
}

// A field added to LayerAnimation has to be copied here too, or the copy a layer runs falls back
// to its default. The delegate pointer is shared, so the copy reports to the same object.
void LayerAnimation::copyTimingTo(LayerAnimation& o) const {
    o.duration_ = duration_;
    o.beginTime_ = beginTime_;
    o.repeatCount_ = repeatCount_;
    o.autoreverses_ = autoreverses_;
    o.speed_ = speed_;
    o.fillMode_ = fillMode_;
    o.removedOnCompletion_ = removedOnCompletion_;
    o.timing_ = timing_;
    o.delegate_ = delegate_;
    o.keyPath_ = keyPath_;
    o.values_ = values_;
}

std::shared_ptr<BasicAnimation> BasicAnimation::animationWithKeyPath(const std::string& keyPath) {
    auto a = std::make_shared<BasicAnimation>();
    a->setKeyPath(keyPath);
    return a;
}

std::shared_ptr<LayerAnimation> BasicAnimation::copy() const {
    auto a = std::make_shared<BasicAnimation>();
    copyTimingTo(*a);
    a->fromValue = fromValue;
    a->toValue = toValue;
    a->byValue = byValue;
    return a;
}

std::optional<AnimationValue> BasicAnimation::endValue() const {
    // Autoreversing ends where it began.
    if (autoreverses()) return fromValue;
    // toValue wins over byValue. A byValue without a fromValue gives no end value, because the
    // layer's current value is not consulted.
    if (toValue) return toValue;
    if (fromValue && byValue) return add(*fromValue, *byValue);
    return std::nullopt;
}

std::shared_ptr<KeyframeAnimation> KeyframeAnimation::animationWithKeyPath(const std::string& keyPath) {
    auto a = std::make_shared<KeyframeAnimation>();
    a->setKeyPath(keyPath);
    return a;
}

std::shared_ptr<LayerAnimation> KeyframeAnimation::copy() const {
    auto a = std::make_shared<KeyframeAnimation>();
    copyTimingTo(*a);
    a->values = values;
    a->keyTimes = keyTimes;
    a->timingFunctions = timingFunctions;
    a->path = path;
    a->calculationMode = calculationMode;
    return a;
}

std::optional<AnimationValue> KeyframeAnimation::endValue() const {
    // A path takes precedence over values, and an empty path gives no end value even when values
    // are set.
    if (path) {
        if (path->isEmpty()) return std::nullopt;
        return AnimationValue(path->currentPoint());
    }
    if (values.empty()) return std::nullopt;
    return autoreverses() ? values.front() : values.back();
}

std::optional<AnimationValue> KeyframeAnimation::valueAtFraction(double f) const {
    if (values.empty()) return std::nullopt;
    f = std::clamp(f, 0.0, 1.0);
    size_t n = values.size();
    if (n == 1) return values[0];
    std::vector<double> times = keyTimes;
    // Any count other than one time per value falls back to even spacing. n is at least 2 here, so
    // n - 1 is not zero.
    if (times.size() != n) {
        times.clear();
        for (size_t i = 0; i < n; ++i) times.push_back(static_cast<double>(i) / (n - 1));
    }
    for (size_t i = 0; i + 1 < n; ++i) {
        if (f <= times[i + 1] || i + 2 == n) {
            if (calculationMode == AnimationCalculationMode::Discrete)
                return f < times[i + 1] ? values[i] : values[i + 1];
            double span = times[i + 1] - times[i];
            // Two equal key times make an empty segment, which counts as complete and avoids a
            // division by zero.
            double local = span > 0 ? std::clamp((f - times[i]) / span, 0.0, 1.0) : 1.0;
            if (timingFunctions.size() + 1 == n) local = ease(timingFunctions[i], local);
            return mix(values[i], values[i + 1], local);
        }
    }
    return values.back();
}

std::shared_ptr<AnimationGroup> AnimationGroup::animation() { return std::make_shared<AnimationGroup>(); }

std::shared_ptr<LayerAnimation> AnimationGroup::copy() const {
    auto a = std::make_shared<AnimationGroup>();
    copyTimingTo(*a);
    // Children are copied too, so later changes to the caller's children do not reach the layer.
    // Null children are dropped; heldValue dereferences children without a check.
    for (auto& child : animations)
        if (child) a->animations.push_back(child->copy());
    return a;
}

std::shared_ptr<TransitionAnimation> TransitionAnimation::animation() {
    return std::make_shared<TransitionAnimation>();
}

std::shared_ptr<LayerAnimation> TransitionAnimation::copy() const {
    auto a = std::make_shared<TransitionAnimation>();
    copyTimingTo(*a);
    a->type = type;
    a->subtype = subtype;
    return a;
}

// ---- the animations on a layer ----

LayerAnimations::~LayerAnimations() {
    // No delegate is told about this teardown. Timers are cancelled because their callbacks hold
    // this, and unfinished entries leave the count shared by all layers; finished ones already
    // left it in stop().
    for (auto& e : entries_) {
        if (e->timer) RunLoop::main().cancel(e->timer);
        if (e->startTimer) RunLoop::main().cancel(e->startTimer);
        if (!e->finished) --running_;
    }
}

void LayerAnimations::add(Layer&, std::shared_ptr<LayerAnimation> animation, const std::string& key) {
    if (!animation) return;
    // A new animation under a key replaces the one there.
    if (!key.empty()) remove(key);
    auto e = std::make_shared<Entry>();
    e->id = nextId_++;
    e->key = key;
    // Delegates receive this copy, so comparing its address with the object passed in does not
    // match.
    e->animation = animation->copy();
    entries_.push_back(e);
    ++running_;
    // The callbacks hold a raw this, so they first check that alive_, which dies with this object,
    // still exists. They look the entry up by id because it may have been removed meanwhile.
    std::weak_ptr<int> alive = alive_;
    std::uint64_t id = e->id;
    // Times are scaled once, here, so a later change of the time scale does not move these timers.
    // A begin time of 1 and a run of 0.25 at scale 2 give 2 and 2.5.
    double begin = scaled(std::max(0.0, e->animation->beginTime()));
    double end = begin + scaled(e->animation->activeDuration());
    auto anim = e->animation;
    auto started = [alive, anim, this, id] {
        if (alive.expired()) return;
        for (auto& entry : entries_)
            if (entry->id == id) {
                // Cleared before the delegate runs, so a removal from inside that call does not
                // make stop() report the start again.
                entry->startTimer = 0;
                if (auto d = anim->delegate()) d->animationDidStart(*anim);
            }
    };
    if (begin > 0)
        e->startTimer = RunLoop::main().postAfter(begin, started);
    else
        e->startTimer = RunLoop::main().postAfter(0, started);
    e->timer = RunLoop::main().postAfter(end, [alive, this, id] {
        if (!alive.expired()) finish(id);
    });
}

void LayerAnimations::finish(std::uint64_t id) {
    for (auto& e : entries_) {
        if (e->id != id) continue;
        // A second reference is needed: std::erase may move or destroy the element e refers to,
        // and stop() still uses the entry afterwards.
        auto keep = e;
        e->timer = 0;
        // Set before stop() calls the delegate, so removing a kept entry from there does not stop
        // it again and lower running_ twice.
        e->finished = true;
        // Erased before the delegate hears of the end, so the key is already free for a follow-up
        // animation.
        if (e->animation->isRemovedOnCompletion()) std::erase(entries_, keep);
        stop(*keep, true);
        return;
    }
}

void LayerAnimations::stop(Entry& e, bool finished) {
    --running_;
    Layer::noteDamage();
    if (e.timer) RunLoop::main().cancel(e.timer);
    e.timer = 0;
    auto anim = e.animation;
    // An animation removed before it started still reports its start first, as the platform does.
    if (e.startTimer) {
        RunLoop::main().cancel(e.startTimer);
        e.startTimer = 0;
        if (auto d = anim->delegate()) d->animationDidStart(*anim);
    }
    if (auto d = anim->delegate()) d->animationDidStop(*anim, finished);
}

void LayerAnimations::remove(const std::string& key) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if ((*it)->key != key) continue;
        auto e = *it;
        // The entry leaves the list before stop() calls the delegate, which may change entries_
        // and invalidate the iterator. A finished entry goes silently, having already reported its
        // stop.
        entries_.erase(it);
        if (!e->finished) stop(*e, false);
        return;
    }
}

void LayerAnimations::removeAll() {
    // The list is emptied before any delegate runs, so animations added from a did-stop call land
    // in the fresh list and survive.
    auto all = std::move(entries_);
    entries_.clear();
    for (auto& e : all)
        if (!e->finished) stop(*e, false);
}

std::shared_ptr<LayerAnimation> LayerAnimations::get(const std::string& key) const {
    for (auto& e : entries_)
        if (e->key == key && !key.empty()) return e->animation;
    return nullptr;
}

std::vector<std::string> LayerAnimations::keys() const {
    std::vector<std::string> out;
    for (auto& e : entries_)
        if (!e->key.empty()) out.push_back(e->key);
    return out;
}

// Entries are scanned in the order they were added and a later match overwrites an earlier one, so
// the newest wins.
std::optional<AnimationValue> LayerAnimations::heldValue(const std::string& keyPath) const {
    std::optional<AnimationValue> held;
    auto consider = [&](const LayerAnimation& a) {
        bool forwards = a.fillMode() == FillMode::Forwards || a.fillMode() == FillMode::Both;
        if (forwards && a.keyPath() == keyPath)
            if (auto v = a.endValue()) held = v;
    };
    for (auto& e : entries_) {
        if (!e->finished) continue;
        consider(*e->animation);
        if (auto* group = dynamic_cast<AnimationGroup*>(e->animation.get())) {
            bool forwards = group->fillMode() == FillMode::Forwards || group->fillMode() == FillMode::Both;
            if (!forwards) continue;
            // The group's fill mode decides for its children; their own fill mode is not checked.
            for (auto& child : group->animations)
                if (child->keyPath() == keyPath)
                    if (auto v = child->endValue()) held = v;
        }
    }
    return held;
}

// ---- the layer's side ----

LayerAnimations& Layer::animations() {
    // Created on first use. The removals and lookups below only test the pointer, so they allocate
    // nothing.
    if (!animations_) animations_ = std::make_shared<LayerAnimations>();
    return *animations_;
}

void Layer::addAnimation(std::shared_ptr<LayerAnimation> animation, const std::string& key) {
    noteDamage();
    animations().add(*this, std::move(animation), key);
}

void Layer::removeAnimationForKey(const std::string& key) {
    noteDamage();
    if (animations_) animations_->remove(key);
}

void Layer::removeAllAnimations() {
    noteDamage();
    if (animations_) animations_->removeAll();
}

std::shared_ptr<LayerAnimation> Layer::animationForKey(const std::string& key) const {
    return animations_ ? animations_->get(key) : nullptr;
}

std::vector<std::string> Layer::animationKeys() const {
    return animations_ ? animations_->keys() : std::vector<std::string>{};
}

}  // namespace platform

#pragma once
// Gesture recognizers: attached to views, they see a touch before the view it began in. The window's
// gesture dispatcher (installed when the first recognizer is made) gives each new touch to the enabled
// recognizers of the hit view and its ancestors, drives their states, applies require-to-fail and the
// exclusion between recognizers, and cancels the views' touches when a recognizer that cancels touches in
// its view recognizes.
#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/ui/Geometry.h"
#include "platform/ui/Touch.h"

namespace platform {

class View;
class GestureRecognizer;

enum class GestureRecognizerState {
    Possible = 0,
    Began = 1,
    Changed = 2,
    Ended = 3,
    Cancelled = 4,
    Failed = 5
};
inline constexpr GestureRecognizerState GestureRecognizerStateRecognized = GestureRecognizerState::Ended;

class GestureRecognizerDelegate {
public:
    virtual ~GestureRecognizerDelegate() = default;
    virtual bool gestureRecognizerShouldBegin(GestureRecognizer&) { return true; }
    virtual bool gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(GestureRecognizer&,
                                                                                     GestureRecognizer&) {
        return false;
    }
    virtual bool gestureRecognizerShouldReceiveTouch(GestureRecognizer&, Touch&) { return true; }
};

class GestureRecognizer : public std::enable_shared_from_this<GestureRecognizer> {
public:
    using Action = std::function<void(GestureRecognizer& sender)>;

    explicit GestureRecognizer(Action action = {});
    virtual ~GestureRecognizer();
    GestureRecognizer(const GestureRecognizer&) = delete;
    GestureRecognizer& operator=(const GestureRecognizer&) = delete;

    // `target` identifies the registration for removeTarget (any pointer; may be null).
    void addTarget(const void* target, Action action);
    void removeTarget(const void* target);

    GestureRecognizerState state() const { return state_; }
    View* view() const { return view_; }
    bool isEnabled() const { return enabled_; }
    // Disabling a recognizer in the middle of a gesture cancels it.
    void setEnabled(bool enabled);
    bool cancelsTouchesInView() const { return cancelsTouchesInView_; }
    void setCancelsTouchesInView(bool c) { cancelsTouchesInView_ = c; }
    std::shared_ptr<GestureRecognizerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<GestureRecognizerDelegate> d) { delegate_ = std::move(d); }

    // This recognizer recognizes only once `other` has failed (and fails when `other` recognizes).
    void requireGestureRecognizerToFail(const std::shared_ptr<GestureRecognizer>& other);

    // The centroid of the recognizer's touches in a view's coordinates (the window's when null).
    Point locationInView(const View* view) const;
    size_t numberOfTouches() const;
    Point locationOfTouch(size_t index, const View* view) const;

    // Subclass overrides: the touches are those of the event this recognizer tracks.
    virtual void touchesBegan(const TouchSet& touches, Event& event);
    virtual void touchesMoved(const TouchSet& touches, Event& event);
    virtual void touchesEnded(const TouchSet& touches, Event& event);
    virtual void touchesCancelled(const TouchSet& touches, Event& event);
    // Back to Possible for the next gesture (the machinery calls it once all touches ended).
    virtual void reset();
    virtual bool canPreventGestureRecognizer(const GestureRecognizer&) const { return true; }
    virtual bool canBePreventedByGestureRecognizer(const GestureRecognizer&) const { return true; }

    // Installs the window's gesture dispatcher (done when the first recognizer is made; view animations
    // call it too, since the dispatcher also keeps touches from views animating without interaction).
    static void installDispatcher();

    // ---- used by the machinery ----
    void setView(View* v) { view_ = v; }
    TouchSet& trackedTouches() { return touches_; }
    const TouchSet& trackedTouches() const { return touches_; }
    bool hasPendingRecognition() const { return pending_.has_value(); }
    const std::vector<std::weak_ptr<GestureRecognizer>>& failureRequirements() const {
        return requiredToFail_;
    }
    // Applies a state held back by require-to-fail once the requirements are settled.
    void settlePending();
    void sendActions();
    // The state change as subclasses make it: applies the delegate, require-to-fail and exclusion rules.
    void setState(GestureRecognizerState s);

protected:
    // Touches still on the screen among those tracked.
    size_t liveTouchCount() const;
    // Runs `fire` after `seconds` on the main run loop unless reset first.
    void scheduleTimer(double seconds, std::function<void()> fire);
    void cancelTimer();

private:
    void applyState(GestureRecognizerState s);

    struct Target {
        const void* target;
        Action action;
    };
    std::vector<Target> targets_;
    GestureRecognizerState state_ = GestureRecognizerState::Possible;
    std::optional<GestureRecognizerState> pending_;
    View* view_ = nullptr;
    bool enabled_ = true;
    bool cancelsTouchesInView_ = true;
    std::weak_ptr<GestureRecognizerDelegate> delegate_;
    std::vector<std::weak_ptr<GestureRecognizer>> requiredToFail_;
    TouchSet touches_;
    std::uint64_t timer_ = 0;
    std::uint64_t timerGeneration_ = 0;
};

class TapGestureRecognizer : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;
    static std::shared_ptr<TapGestureRecognizer> create(Action action = {}) {
        return std::make_shared<TapGestureRecognizer>(std::move(action));
    }
    int numberOfTapsRequired() const { return tapsRequired_; }
    void setNumberOfTapsRequired(int n) { tapsRequired_ = n < 1 ? 1 : n; }
    int numberOfTouchesRequired() const { return touchesRequired_; }
    void setNumberOfTouchesRequired(int n) { touchesRequired_ = n < 1 ? 1 : n; }
    // A finger that moves further than this from where it came down is not a tap.
    static constexpr double allowableMovement = 10;
    // The longest wait for the next tap of a multi-tap.
    static constexpr double maximumTapInterval = 0.35;

    void touchesBegan(const TouchSet& touches, Event& event) override;
    void touchesMoved(const TouchSet& touches, Event& event) override;
    void touchesEnded(const TouchSet& touches, Event& event) override;
    void touchesCancelled(const TouchSet& touches, Event& event) override;
    void reset() override;

private:
    int tapsRequired_ = 1;
    int touchesRequired_ = 1;
    int taps_ = 0;
    size_t touchesThisTap_ = 0;
    Point firstTapStart_;
    std::vector<std::pair<const Touch*, Point>> starts_;
};

class LongPressGestureRecognizer : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;
    static std::shared_ptr<LongPressGestureRecognizer> create(Action action = {}) {
        return std::make_shared<LongPressGestureRecognizer>(std::move(action));
    }
    double minimumPressDuration() const { return minimumPressDuration_; }
    void setMinimumPressDuration(double d) { minimumPressDuration_ = d; }
    double allowableMovement() const { return allowableMovement_; }
    void setAllowableMovement(double m) { allowableMovement_ = m; }
    int numberOfTouchesRequired() const { return touchesRequired_; }
    void setNumberOfTouchesRequired(int n) { touchesRequired_ = n < 1 ? 1 : n; }

    void touchesBegan(const TouchSet& touches, Event& event) override;
    void touchesMoved(const TouchSet& touches, Event& event) override;
    void touchesEnded(const TouchSet& touches, Event& event) override;
    void touchesCancelled(const TouchSet& touches, Event& event) override;
    void reset() override;

private:
    double minimumPressDuration_ = 0.5;
    double allowableMovement_ = 10;
    int touchesRequired_ = 1;
    Point start_;
};

class PanGestureRecognizer : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;
    static std::shared_ptr<PanGestureRecognizer> create(Action action = {}) {
        return std::make_shared<PanGestureRecognizer>(std::move(action));
    }
    size_t minimumNumberOfTouches() const { return minTouches_; }
    void setMinimumNumberOfTouches(size_t n) { minTouches_ = n < 1 ? 1 : n; }
    size_t maximumNumberOfTouches() const { return maxTouches_; }
    void setMaximumNumberOfTouches(size_t n) { maxTouches_ = n; }
    // The movement before a pan begins.
    static constexpr double hysteresis = 10;

    // The movement since the gesture began (or the last setTranslation) in a view's coordinates.
    Point translationInView(const View* view) const;
    void setTranslation(Point translation, const View* view);
    // Points per second in a view's coordinates, from the latest moves.
    Point velocityInView(const View* view) const;

    void touchesBegan(const TouchSet& touches, Event& event) override;
    void touchesMoved(const TouchSet& touches, Event& event) override;
    void touchesEnded(const TouchSet& touches, Event& event) override;
    void touchesCancelled(const TouchSet& touches, Event& event) override;
    void reset() override;

protected:
    // Whether a movement (window coordinates) past the hysteresis may begin the pan (yes by default).
    virtual bool shouldBeginWithMovement(Point /*delta*/) const { return true; }

private:
    Point centroid() const;
    size_t minTouches_ = 1;
    size_t maxTouches_ = UINT_MAX;
    Point origin_;  // window coordinates the translation is measured from
    Point offset_;  // window-space translation set by setTranslation
    Point last_;
    double lastTime_ = 0;
    Point velocity_;  // window coordinates per second
    // The speed is measured over the moves of the latest kVelocitySpan seconds, once they span at least
    // kShortestVelocitySpan.
    static constexpr double kVelocitySpan = 0.1;
    static constexpr double kShortestVelocitySpan = 0.008;
    struct Sample {
        double time;
        Point at;
    };
    std::vector<Sample> samples_;  // window coordinates
};

// The common part of the two-finger recognizers: a value that follows a measure of the two live touches
// (their distance, their angle) from where the second finger came down, and that value's velocity.
class TwoTouchGestureRecognizer : public GestureRecognizer {
public:
    double velocity() const { return velocity_; }

    void touchesBegan(const TouchSet& touches, Event& event) override;
    void touchesMoved(const TouchSet& touches, Event& event) override;
    void touchesEnded(const TouchSet& touches, Event& event) override;
    void touchesCancelled(const TouchSet& touches, Event& event) override;
    void reset() override;

protected:
    // `restingValue` is the value before any movement (a scale of 1, a rotation of 0).
    TwoTouchGestureRecognizer(Action action, double restingValue)
        : GestureRecognizer(std::move(action)),
          resting_(restingValue),
          value_(restingValue),
          base_(restingValue) {}
    // The measure of the two live touches (0 with fewer than two).
    virtual double measure() const = 0;
    struct Step {
        double value;
        bool farEnoughToBegin;  // the measure moved past the hysteresis from where it started
    };
    // The value for the current measure, given the measure at the start and the value it stood for;
    // nullopt when the start gives no value (two touches on one point).
    virtual std::optional<Step> step(double now, double initial, double base) const = 0;
    double value() const { return value_; }
    // Makes `v` the value for the touches' present measure.
    void setValue(double v);

private:
    double resting_;
    double initial_ = 0;
    double value_;
    double base_;
    double velocity_ = 0;
    double lastTime_ = 0;
};

class PinchGestureRecognizer : public TwoTouchGestureRecognizer {
public:
    explicit PinchGestureRecognizer(Action action = {}) : TwoTouchGestureRecognizer(std::move(action), 1) {}
    static std::shared_ptr<PinchGestureRecognizer> create(Action action = {}) {
        return std::make_shared<PinchGestureRecognizer>(std::move(action));
    }
    double scale() const { return value(); }
    void setScale(double s) { setValue(s); }

protected:
    double measure() const override;
    std::optional<Step> step(double now, double initial, double base) const override;
};

class RotationGestureRecognizer : public TwoTouchGestureRecognizer {
public:
    explicit RotationGestureRecognizer(Action action = {})
        : TwoTouchGestureRecognizer(std::move(action), 0) {}
    static std::shared_ptr<RotationGestureRecognizer> create(Action action = {}) {
        return std::make_shared<RotationGestureRecognizer>(std::move(action));
    }
    // Radians, clockwise on the screen.
    double rotation() const { return value(); }
    void setRotation(double r) { setValue(r); }

protected:
    double measure() const override;
    std::optional<Step> step(double now, double initial, double base) const override;
};

enum SwipeGestureRecognizerDirection : unsigned {
    SwipeGestureRecognizerDirectionRight = 1 << 0,
    SwipeGestureRecognizerDirectionLeft = 1 << 1,
    SwipeGestureRecognizerDirectionUp = 1 << 2,
    SwipeGestureRecognizerDirectionDown = 1 << 3,
};

class SwipeGestureRecognizer : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;
    static std::shared_ptr<SwipeGestureRecognizer> create(Action action = {}) {
        return std::make_shared<SwipeGestureRecognizer>(std::move(action));
    }
    unsigned direction() const { return direction_; }
    void setDirection(unsigned d) { direction_ = d; }
    int numberOfTouchesRequired() const { return touchesRequired_; }
    void setNumberOfTouchesRequired(int n) { touchesRequired_ = n < 1 ? 1 : n; }
    // The distance a swipe travels, and the longest time it may take.
    static constexpr double minimumDistance = 50;
    static constexpr double maximumDuration = 0.5;

    void touchesBegan(const TouchSet& touches, Event& event) override;
    void touchesMoved(const TouchSet& touches, Event& event) override;
    void touchesEnded(const TouchSet& touches, Event& event) override;
    void touchesCancelled(const TouchSet& touches, Event& event) override;
    void reset() override;

private:
    unsigned direction_ = SwipeGestureRecognizerDirectionRight;
    int touchesRequired_ = 1;
    Point start_;
    double startTime_ = 0;
};

}  // namespace platform

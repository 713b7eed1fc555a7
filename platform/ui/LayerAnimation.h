#pragma once
// Layer animations: basic (from / to / by), keyframe (values with key times, or a path), groups and
// transitions, added to a layer under a key. They run on the run loop's clock (scaled by the view
// animation time scale): the delegate hears did-start, then did-stop with finished true at the end, or
// false when the animation is removed or replaced first. A finished animation leaves the layer unless it
// is not removed on completion; with a forwards fill mode it then keeps holding its end value, which
// valueForKeyPathAtEnd reports.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Path.h"

namespace platform {

class Layer;
class LayerAnimation;

using AnimationValue = std::variant<double, Point, Size, Rect, Transform3D, Color>;

enum class FillMode { Removed = 0, Forwards = 1, Backwards = 2, Both = 3 };
enum class MediaTimingFunction { Linear = 0, EaseIn, EaseOut, EaseInEaseOut, Default };
// The eased progress (0…1) for a linear one.
double ease(MediaTimingFunction function, double t);

class LayerAnimationDelegate {
public:
    virtual ~LayerAnimationDelegate() = default;
    virtual void animationDidStart(LayerAnimation&) {}
    virtual void animationDidStop(LayerAnimation&, bool /*finished*/) {}
};

class LayerAnimation : public std::enable_shared_from_this<LayerAnimation> {
public:
    virtual ~LayerAnimation() = default;
    // A copy (a layer keeps its own copy of what is added to it).
    virtual std::shared_ptr<LayerAnimation> copy() const = 0;

    double duration() const { return duration_; }
    void setDuration(double d) { duration_ = d; }
    // Seconds after being added that it starts (0: at once).
    double beginTime() const { return beginTime_; }
    void setBeginTime(double t) { beginTime_ = t; }
    double repeatCount() const { return repeatCount_; }
    void setRepeatCount(double c) { repeatCount_ = c; }
    bool autoreverses() const { return autoreverses_; }
    void setAutoreverses(bool a) { autoreverses_ = a; }
    double speed() const { return speed_; }
    void setSpeed(double s) { speed_ = s; }
    FillMode fillMode() const { return fillMode_; }
    void setFillMode(FillMode f) { fillMode_ = f; }
    bool isRemovedOnCompletion() const { return removedOnCompletion_; }
    void setRemovedOnCompletion(bool r) { removedOnCompletion_ = r; }
    MediaTimingFunction timingFunction() const { return timing_; }
    void setTimingFunction(MediaTimingFunction t) { timing_ = t; }
    // Retained, as the platform's animation retains its delegate.
    const std::shared_ptr<LayerAnimationDelegate>& delegate() const { return delegate_; }
    void setDelegate(std::shared_ptr<LayerAnimationDelegate> d) { delegate_ = std::move(d); }
    // The key path the animation changes (empty for groups and transitions).
    const std::string& keyPath() const { return keyPath_; }
    void setKeyPath(const std::string& k) { keyPath_ = k; }
    // Values callers attach (the platform's key-value coding on animations).
    void setValueForKey(const std::string& key, const std::string& value);
    std::optional<std::string> valueForKey(const std::string& key) const;

    // The whole run: duration × repeats (× 2 when autoreversing) ÷ speed.
    double activeDuration() const;
    // The value the animation holds for its key path when it ends (none for groups, transitions, or
    // animations without an end value).
    virtual std::optional<AnimationValue> endValue() const { return std::nullopt; }

protected:
    void copyTimingTo(LayerAnimation& other) const;

private:
    double duration_ = 0.25;
    double beginTime_ = 0;
    double repeatCount_ = 0;
    bool autoreverses_ = false;
    double speed_ = 1;
    FillMode fillMode_ = FillMode::Removed;
    bool removedOnCompletion_ = true;
    MediaTimingFunction timing_ = MediaTimingFunction::Default;
    std::shared_ptr<LayerAnimationDelegate> delegate_;
    std::string keyPath_;
    std::vector<std::pair<std::string, std::string>> values_;
};

class BasicAnimation : public LayerAnimation {
public:
    static std::shared_ptr<BasicAnimation> animationWithKeyPath(const std::string& keyPath);
    std::shared_ptr<LayerAnimation> copy() const override;
    std::optional<AnimationValue> fromValue, toValue, byValue;
    std::optional<AnimationValue> endValue() const override;
};

enum class AnimationCalculationMode { Linear = 0, Discrete, Paced, Cubic };

class KeyframeAnimation : public LayerAnimation {
public:
    static std::shared_ptr<KeyframeAnimation> animationWithKeyPath(const std::string& keyPath);
    std::shared_ptr<LayerAnimation> copy() const override;
    std::vector<AnimationValue> values;
    std::vector<double> keyTimes;  // 0…1, one per value (evenly spread when empty)
    std::vector<MediaTimingFunction> timingFunctions;
    std::optional<Path> path;  // for position: the path's end point is the end value
    AnimationCalculationMode calculationMode = AnimationCalculationMode::Linear;
    std::optional<AnimationValue> endValue() const override;
    // The value at a fraction of one pass (0…1), interpolated between key values (eased by the segment's
    // timing function when there is one per segment; stepped in discrete mode); none without values.
    std::optional<AnimationValue> valueAtFraction(double f) const;
};

class AnimationGroup : public LayerAnimation {
public:
    static std::shared_ptr<AnimationGroup> animation();
    std::shared_ptr<LayerAnimation> copy() const override;
    std::vector<std::shared_ptr<LayerAnimation>> animations;
};

class TransitionAnimation : public LayerAnimation {
public:
    static std::shared_ptr<TransitionAnimation> animation();
    std::shared_ptr<LayerAnimation> copy() const override;
    std::string type = "fade";  // "fade", "moveIn", "push", "reveal"
    std::string subtype;        // "fromRight", "fromLeft", "fromTop", "fromBottom"
};

// The animations attached to one layer (the layer owns one of these).
class LayerAnimations {
public:
    ~LayerAnimations();
    void add(Layer& layer, std::shared_ptr<LayerAnimation> animation, const std::string& key);
    void remove(const std::string& key);
    void removeAll();
    std::shared_ptr<LayerAnimation> get(const std::string& key) const;
    std::vector<std::string> keys() const;
    // The end value held for a key path by an attached, finished animation with a forwards fill.
    std::optional<AnimationValue> heldValue(const std::string& keyPath) const;
    // How many animations, on every layer, have been added and have not stopped yet (a screen on a real
    // display keeps redrawing while there are any).
    static long runningCount() { return running_; }

private:
    struct Entry {
        std::uint64_t id = 0;
        std::string key;
        std::shared_ptr<LayerAnimation> animation;
        std::uint64_t timer = 0;
        std::uint64_t startTimer = 0;
        bool finished = false;
    };
    void stop(Entry& e, bool finished);
    void finish(std::uint64_t id);
    std::vector<std::shared_ptr<Entry>> entries_;
    std::uint64_t nextId_ = 1;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    inline static long running_ = 0;
};

}  // namespace platform

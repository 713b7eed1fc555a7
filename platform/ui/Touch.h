#pragma once
// Touches and the events that carry them.
#include <memory>
#include <vector>

#include "platform/ui/Geometry.h"

namespace platform {

class View;
class Window;
class GestureRecognizer;

enum class TouchPhase { Began = 0, Moved = 1, Stationary = 2, Ended = 3, Cancelled = 4 };

class Touch {
public:
    TouchPhase phase() const { return phase_; }
    int tapCount() const { return tapCount_; }
    double timestamp() const { return timestamp_; }
    // The view the touch began in (hit-tested at began) and its window.
    std::shared_ptr<View> view() const { return view_.lock(); }
    std::shared_ptr<Window> window() const { return window_.lock(); }
    // The location in a view's coordinates (the window's when null).
    Point locationInView(const View* view) const;
    Point previousLocationInView(const View* view) const;
    // Window coordinates.
    Point windowLocation() const { return location_; }
    // An identity for the finger (the injector's touch id).
    int identifier() const { return id_; }

    // Set by the window as it routes the touch.
    void setPhase(TouchPhase p) { phase_ = p; }
    void setTapCount(int n) { tapCount_ = n; }
    void setTimestamp(double t) { timestamp_ = t; }
    void setView(const std::shared_ptr<View>& v) { view_ = v; }
    void setWindow(const std::shared_ptr<Window>& w) { window_ = w; }
    void setLocation(Point p) {
        previous_ = location_;
        location_ = p;
    }
    void resetLocation(Point p) { previous_ = location_ = p; }
    void setIdentifier(int id) { id_ = id; }
    // Gesture recognizers interested in this touch (filled by the gesture machinery).
    std::vector<std::weak_ptr<GestureRecognizer>>& gestureRecognizers() { return recognizers_; }

private:
    TouchPhase phase_ = TouchPhase::Began;
    int tapCount_ = 1;
    double timestamp_ = 0;
    std::weak_ptr<View> view_;
    std::weak_ptr<Window> window_;
    Point location_, previous_;
    int id_ = 0;
    std::vector<std::weak_ptr<GestureRecognizer>> recognizers_;
};

using TouchSet = std::vector<std::shared_ptr<Touch>>;

class Event {
public:
    enum class Type { Touches = 0, Motion = 1, RemoteControl = 2 };
    Type type() const { return type_; }
    double timestamp() const { return timestamp_; }
    const TouchSet& allTouches() const { return touches_; }
    TouchSet touchesForView(const View* view) const;
    TouchSet touchesForWindow(const Window* window) const;

    void setTimestamp(double t) { timestamp_ = t; }
    void setTouches(TouchSet touches) { touches_ = std::move(touches); }

private:
    Type type_ = Type::Touches;
    double timestamp_ = 0;
    TouchSet touches_;
};

}  // namespace platform

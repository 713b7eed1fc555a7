#pragma once
// A window: the root of a view tree on a screen. It routes every touch (sendEvent), holds the first
// responder and the root view controller, and takes injected touches for tests and scripted runs.
#include <map>

#include "platform/ui/View.h"

namespace platform {

class Screen;

inline constexpr double WindowLevelNormal = 0;
inline constexpr double WindowLevelStatusBar = 1000;
inline constexpr double WindowLevelAlert = 2000;

class Window : public View {
public:
    static std::shared_ptr<Window> create(const Rect& frame) { return make<Window>(frame); }
    ~Window() override;
    void initWithFrame(const Rect& frame) override;

    // Windows start hidden; a shown window is kept alive by the application until hidden again.
    void setHidden(bool hidden) override;
    void makeKeyAndVisible();
    void makeKeyWindow();
    bool isKeyWindow() const;
    virtual void becomeKeyWindow() {}
    virtual void resignKeyWindow() {}
    double windowLevel() const { return windowLevel_; }
    void setWindowLevel(double level) { windowLevel_ = level; }
    std::shared_ptr<Screen> screen() const;

    // The root view controller (a responder of the controller layer, which installs its view through
    // rootViewControllerHook).
    std::shared_ptr<Responder> rootViewController() const { return rootViewController_; }
    void setRootViewController(std::shared_ptr<Responder> controller);
    static std::function<void(Window&, const std::shared_ptr<Responder>& old)>& rootViewControllerHook();

    std::shared_ptr<Responder> firstResponder() const { return firstResponder_.lock(); }
    void setFirstResponder(Responder* responder);

    // Delivers the event's touches to the views they began in (after the gesture hook has seen them).
    virtual void sendEvent(Event& event);
    // The gesture machinery: sees every touch event first; returns true when the views must not get it.
    static std::function<bool(Window&, Event&)>& gestureDispatcher();
    // Hands the event's touches, grouped by view and phase, to the views they began in; touches for which
    // `withheld` says yes (those a gesture recognizer took) are left out.
    static void deliverTouchesToViews(Event& event, const std::function<bool(const Touch&)>& withheld = {});

    // Injects one finger's touch in window coordinates (through Application::sendEvent), stamped with the
    // time it happened (the process clock's seconds; now when not given).
    void injectTouch(int touchId, TouchPhase phase, Point location);
    void injectTouch(int touchId, TouchPhase phase, Point location, double timestamp);
    void tap(Point location);
    // A drag from one point to another in `steps` moves.
    void drag(Point from, Point to, int steps = 5);
    // Cancels every touch in progress.
    void cancelAllTouches();

    Responder* nextResponder() const override;
    // Lays the tree out on the next pass of the main run loop (once however often it is asked).
    void scheduleLayoutPass();

private:
    double windowLevel_ = WindowLevelNormal;
    std::shared_ptr<Responder> rootViewController_;
    std::weak_ptr<Responder> firstResponder_;
    std::map<int, std::shared_ptr<Touch>> activeTouches_;
    bool layoutScheduled_ = false;
    double lastTapTime_ = -1e9;
    Point lastTapLocation_;
    int lastTapCount_ = 0;
};

}  // namespace platform

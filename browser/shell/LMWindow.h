#pragma once
// The browser's key window. It watches every touch on the visible page: a finger held still for the
// long-press delay (0.7 s, 0.5 s on later device models) opens the page's context menu, a move of 25
// points or more, a second finger or the end of the touch cancels it. It remembers where the last touch
// was, lets the page's video controls take events first, and keeps the page video panel with the views
// that join or leave it.
#include <cstdint>
#include <memory>

#include "platform/ui/Window.h"

namespace browser {

class LMWindow : public platform::Window {
public:
    static std::shared_ptr<LMWindow> create(const platform::Rect& frame) { return make<LMWindow>(frame); }
    ~LMWindow() override;
    void initWithFrame(const platform::Rect& frame) override;

    double longPressDelay() const { return _longPressDelay; }
    // Whether a long press is waiting for its delay.
    bool isLongPressPending() const { return _pendingLongPress != 0; }
    const std::shared_ptr<platform::Touch>& lastTouch() const { return _lastTouch; }
    platform::Point lastTapLocation() const { return _lastTapLocation; }
    // Where the last touch is in `view` ((0, 0) without one); the last touch is then forgotten.
    platform::Point currentTapLocationInView(const platform::View* view);

    void sendEvent(platform::Event& event) override;
    // True when the visible page's video controls took the event.
    bool handlePress(platform::Event& event);
    void touchesEnded(const platform::TouchSet& touches, platform::Event* event) override;
    void didAddSubview(platform::View* subview) override;
    void willRemoveSubview(platform::View* subview) override;

private:
    void longPressNotified(std::uint64_t eventToken);
    void cancelLongPress();

    double _longPressDelay = 0.7;
    std::uint64_t _lastEvent = 0;  // the began event of the possible long press (a token)
    std::uint64_t _eventTokens = 0;
    std::uint64_t _pendingLongPress = 0;
    std::shared_ptr<platform::Touch> _lastTouch;
    platform::Point _lastTapLocation;
};

}  // namespace browser

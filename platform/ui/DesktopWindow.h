#pragma once
// The virtual screen on a real display: a GTK window the size of the main screen (in pixels at its
// scale) that shows the application's visible windows. It redraws only when the layer tree reports a
// change (and each frame while animations run); idle, it draws nothing. Mouse and wheel become touches
// on the key window, the wheel scrolls the scroll view under the pointer, keys go through the key router, and closing the window (or SIGTERM or SIGINT) calls
// the close handler.
// GTK's events arrive through GLib's default main context, which the caller attaches to the main run loop.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/Application.h"
#include "platform/ui/DesktopInput.h"

typedef struct _GtkWidget GtkWidget;

namespace platform {

// The window shows the screen turned so the interface stands upright: landscape orientations lie on
// their side. The window's size in points for an orientation, and the screen point under a window point.
Size desktopWindowSize(InterfaceOrientation orientation, Size screenSize);
Point screenPointForWindowPoint(InterfaceOrientation orientation, Point windowPoint, Size screenSize);
// A wheel turn along the window's axes (dx right, dy down, in steps; Shift turns an up-down wheel into a
// sideways one) as a turn along the screen's axes.
Point screenWheelSteps(InterfaceOrientation orientation, double dx, double dy, bool shift);

// The key press a GDK key value and modifier state stand for (GDK_CONTROL_MASK is 1 << 2, GDK_SHIFT_MASK
// 1 << 0).
KeyPress keyPressFromKeyval(unsigned keyval, unsigned modifierState);
// The display's key for a key press (its main key, not the keypad's); 0 when it has none.
unsigned keyvalFromKeyPress(const KeyPress& key);

class DesktopWindow {
public:
    // Whether a display can be opened (DISPLAY set and GTK starts on it).
    static bool isAvailable();

    explicit DesktopWindow(const std::string& title);
    ~DesktopWindow();
    DesktopWindow(const DesktopWindow&) = delete;
    DesktopWindow& operator=(const DesktopWindow&) = delete;

    void show();
    // The person closed the window (the window stays until destroyed).
    void setCloseHandler(std::function<void()> handler) { _onClose = std::move(handler); }
    // Called after each redraw with the time the frame took to draw (seconds).
    void setDrawObserver(std::function<void(double seconds)> observer) { _onDraw = std::move(observer); }
    std::uint64_t drawCount() const { return _draws; }
    // Asks for a redraw on the next frame (several asks before it make one).
    void setNeedsRedraw();

    // ---- GTK event handlers ----
    void onDraw(void* cairo);
    // `time`: the display server's stamp of the event (milliseconds).
    void onButton(bool press, double x, double y, unsigned button, unsigned state, std::uint32_t time);
    void onMotion(double x, double y, std::uint32_t time);
    void onScroll(double x, double y, double dx, double dy, unsigned state);
    void onKey(unsigned keyval, unsigned state);
    void onClose();

private:
    Point screenPoint(double x, double y) const;

    GtkWidget* _window = nullptr;
    GtkWidget* _area = nullptr;
    PointerTouchMapper _pointer;
    // Touches carry the time their pointer event happened.
    InputEventClock _eventClock;
    double _eventTime = 0;
    std::weak_ptr<View> _pressedView;
    std::function<void()> _onClose;
    std::function<void(double)> _onDraw;
    std::uint64_t _draws = 0;
    bool _drawing = false;
    bool _queued = false;
    double _scale = 1;
    InterfaceOrientation _shownOrientation = InterfaceOrientation::Portrait;
    unsigned _signalSources[3] = {0, 0, 0};
};

}  // namespace platform

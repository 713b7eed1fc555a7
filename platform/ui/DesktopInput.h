#pragma once
// What a desktop's mouse and keyboard do on the virtual screen: the pointer becomes touches (one finger; two
// mirrored fingers with Ctrl for a pinch), a wheel turn scrolls the scroll view under the pointer, and keys
// go to the first responder's text editing, to the page under the last press, or to the device (rotation,
// home).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/Geometry.h"
#include "platform/ui/Touch.h"

namespace platform {

class View;
class Window;

// Turns pointer events, already in screen points, into touches handed to `deliver` (the key window's
// touch injection in the program).
class PointerTouchMapper {
public:
    using Deliver = std::function<void(int touchId, TouchPhase phase, Point location)>;
    // A press that moves less than this (points) is still a tap: the touch ends where it began.
    static constexpr double kSlop = 4;
    // Ctrl+press puts two fingers this far (points) either side of the pointer, along the spread axis.
    static constexpr double kPinchRadius = 60;

    explicit PointerTouchMapper(Deliver deliver) : _deliver(std::move(deliver)) {}

    // `spreadAxis`: the unit direction, in the points given, of the window's left-to-right axis. With Ctrl
    // the pointer moving that way pinches out, the other way in, as the window shows it whichever way the
    // screen is turned.
    void press(Point p, bool ctrl, Point spreadAxis = {1, 0});
    void motion(Point p);
    void release(Point p);
    // Ends the touches in progress as cancelled (the window lost its pointer grab).
    void cancel();
    bool isPressed() const { return _pressed; }

private:
    void pinchMove(Point p, TouchPhase phase);

    Deliver _deliver;
    bool _pressed = false;
    bool _pinch = false;
    bool _moved = false;
    Point _start;
    Point _axis{1, 0};
};

// Puts the times a display server stamps on input events (milliseconds on its own clock, wrapping at 2^32)
// on the process clock. An event reaches the program some time after it happened, so the smallest gap seen
// between the process clock and the stamps is the best estimate of the clocks' offset. Touches then carry
// the time a move happened rather than the time it was handled: a flick handled late, or several of its
// moves handed over in one go by a busy program, keeps its speed.
class InputEventClock {
public:
    // After this long without events (seconds) the offset is estimated afresh, so the two clocks drifting
    // apart never builds up.
    static constexpr double kFreshStart = 10;

    // The process-clock time of an event stamped `stampMillis`, handled at `now`: never later than now,
    // never earlier than the previous event's.
    double timeOf(std::uint32_t stampMillis, double now);

private:
    bool _started = false;
    std::uint32_t _lastStamp = 0;
    double _stampSeconds = 0;  // the last stamp, unwrapped
    double _offset = 0;        // process clock minus stamp clock
    double _last = 0;
};

// One wheel step scrolls this many points: about three lines of text.
inline constexpr double kWheelStep = 48;

// A wheel turn at `at` (screen points) of `steps` wheel steps along the screen's own axes (positive: towards
// the right or bottom edge of the screen held upright, whichever way the interface stands on it): the
// innermost scroll view under the point that scrolls that way moves kWheelStep points a step at once, with
// no momentum. True when a view took it.
bool scrollWheel(Window& window, Point at, Point steps);

enum class DesktopKey {
    Text, Backspace, Delete, Return, Left, Right, Up, Down, Home, End, PageUp, PageDown, Escape, Back, Tab,
    VolumeUp, VolumeDown,  // the keyboard's volume keys: the device's volume buttons
    Other
};

struct KeyPress {
    DesktopKey key = DesktopKey::Other;
    std::string text;  // the typed characters for Text (UTF-8)
    bool ctrl = false;
    bool shift = false;
};

// What a key did.
enum class KeyOutcome { Ignored, Edited, Page, Rotated, Home, AlertCancelled, FullScreenLeft, Volume };

class KeyRouter {
public:
    // Keys for a page (the view is the one the last press went into): set by the web layer; true when a
    // page took the key.
    using PageKeyHandler = std::function<bool(View& pressedView, const KeyPress& key)>;
    static PageKeyHandler& pageKeyHandler();
    // Leaves the full screen a page shows in front, if any (set by the web layer): true when one was left.
    using FullScreenExit = std::function<bool()>;
    static FullScreenExit& fullScreenExit();
    // Keys for the page a full screen shows in front, if any (set by the web layer): true when one took
    // the key.
    using FullScreenKeyHandler = std::function<bool(const KeyPress& key)>;
    static FullScreenKeyHandler& fullScreenKeyHandler();
    // The volume buttons (set by the media layer): true for the button that raises the volume.
    using VolumeButtonHandler = std::function<void(bool up)>;
    static VolumeButtonHandler& volumeButtonHandler();

    // The volume keys press the device's volume buttons; Ctrl+R rotates the device a quarter turn; Escape cancels the alert in front, or leaves a page's full
    // screen, or with neither sends the application home; the back key leaves a page's full screen; other
    // keys go to the page shown full screen, else to the window's first responder when it is a text field or
    // text view being edited (text, Backspace, Delete, Return, arrows, Home, End, Ctrl+A/C/X/V through the
    // general pasteboard), else to the page under the last press.
    static KeyOutcome route(Window& window, const std::shared_ptr<View>& pressedView, const KeyPress& key);
};

}  // namespace platform

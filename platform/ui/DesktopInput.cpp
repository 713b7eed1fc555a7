#include "platform/ui/DesktopInput.h"

#include <algorithm>
#include <cmath>

#include "platform/base/Utf16.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"

namespace platform {

// ---- pointer ----

void PointerTouchMapper::press(Point p, bool ctrl, Point spreadAxis) {
    if (_pressed) return;
    _pressed = true;
    _pinch = ctrl;
    _moved = false;
    _start = p;
    _axis = spreadAxis;
    if (_pinch)
        pinchMove(p, TouchPhase::Began);
    else
        _deliver(0, TouchPhase::Began, p);
}

namespace {
// How far either finger of a Ctrl+drag pinch stands from its centre after the pointer travelled `travel`
// points along the spread axis (negative: closing).
double pinchHalfSpread(double travel) {
    // Opening by d multiplies the spread by (R + d) / R; closing by d divides it by the same, so the
    // fingers close towards each other however far the pointer goes and never pass.
    constexpr double r = PointerTouchMapper::kPinchRadius;
    return travel >= 0 ? r + travel : r * r / (r - travel);
}
}  // namespace

void PointerTouchMapper::pinchMove(Point p, TouchPhase phase) {
    // The pointer's travel along the axis opens or closes the fingers either side of the start; its travel
    // across the axis carries both fingers with it.
    double dx = p.x - _start.x, dy = p.y - _start.y;
    double along = dx * _axis.x + dy * _axis.y;
    Point centre{_start.x + dx - along * _axis.x, _start.y + dy - along * _axis.y};
    double h = pinchHalfSpread(along);
    _deliver(0, phase, {centre.x + h * _axis.x, centre.y + h * _axis.y});
    _deliver(1, phase, {centre.x - h * _axis.x, centre.y - h * _axis.y});
}

void PointerTouchMapper::motion(Point p) {
    if (!_pressed) return;
    if (!_moved && std::hypot(p.x - _start.x, p.y - _start.y) < kSlop) return;
    _moved = true;
    if (_pinch)
        pinchMove(p, TouchPhase::Moved);
    else
        _deliver(0, TouchPhase::Moved, p);
}

void PointerTouchMapper::release(Point p) {
    if (!_pressed) return;
    _pressed = false;
    // A click that wobbled within the slop ends where it began.
    Point end = _moved ? p : _start;
    if (_pinch)
        pinchMove(end, TouchPhase::Ended);
    else
        _deliver(0, TouchPhase::Ended, end);
}

void PointerTouchMapper::cancel() {
    if (!_pressed) return;
    _pressed = false;
    if (_pinch)
        pinchMove(_start, TouchPhase::Cancelled);
    else
        _deliver(0, TouchPhase::Cancelled, _start);
}

// ---- event times ----

double InputEventClock::timeOf(std::uint32_t stampMillis, double now) {
    // The difference of two stamps, read as signed, survives the wrap and a slightly late older event.
    double step = static_cast<std::int32_t>(stampMillis - _lastStamp) / 1000.0;
    if (!_started || step > kFreshStart || step < -kFreshStart) {
        _started = true;
        _stampSeconds = stampMillis / 1000.0;
        _offset = now - _stampSeconds;
        _last = now;
    } else {
        _stampSeconds += step;
        _offset = std::min(_offset, now - _stampSeconds);
    }
    _lastStamp = stampMillis;
    _last = std::clamp(_stampSeconds + _offset, _last, std::max(_last, now));
    return _last;
}

// ---- wheel ----

bool scrollWheel(Window& window, Point at, Point steps) {
    if (steps.x == 0 && steps.y == 0) return false;
    Event probe;
    for (auto v = window.hitTest(at, &probe); v; v = v->superview()) {
        auto* scroll = dynamic_cast<ScrollView*>(v.get());
        if (!scroll) continue;
        // The turn along the scroll view's own axes (a turned interface turns them against the screen's).
        Point a = scroll->convertPointFromView({0, 0}, nullptr);
        Point b = scroll->convertPointFromView({steps.x * kWheelStep, steps.y * kWheelStep}, nullptr);
        if (scroll->scrollByWheel({b.x - a.x, b.y - a.y})) return true;
    }
    return false;
}

// ---- keys ----

namespace {

DeviceOrientation nextQuarterTurn(DeviceOrientation o) {
    switch (o) {
        case DeviceOrientation::Portrait:
            return DeviceOrientation::LandscapeLeft;
        case DeviceOrientation::LandscapeLeft:
            return DeviceOrientation::PortraitUpsideDown;
        case DeviceOrientation::PortraitUpsideDown:
            return DeviceOrientation::LandscapeRight;
        default:
            return DeviceOrientation::Portrait;
    }
}

// Text editing shared by text fields and text views.
template <class Editor>
bool edit(Editor& editor, const KeyPress& key, bool isField) {
    const std::string& text = editor.text();
    Utf16Range sel = editor.selectedRange();
    std::size_t length = utf16Length(text);
    auto pasteboard = Pasteboard::generalPasteboard();
    if (key.ctrl) {
        if (key.key != DesktopKey::Text || key.text.size() != 1) return false;
        switch (key.text[0] | 0x20) {
            case 'a':
                editor.setSelectedRange({0, length});
                return true;
            case 'c':
            case 'x':
                if (sel.length == 0) return true;
                pasteboard->setString(utf16Substring(text, sel));
                if ((key.text[0] | 0x20) == 'x') editor.deleteBackward();
                return true;
            case 'v':
                if (auto s = pasteboard->string(); s && !s->empty()) editor.insertText(*s);
                return true;
            default:
                return false;
        }
    }
    switch (key.key) {
        case DesktopKey::Text:
            if (key.text.empty()) return false;
            editor.insertText(key.text);
            return true;
        case DesktopKey::Backspace:
            editor.deleteBackward();
            return true;
        case DesktopKey::Delete:
            // Deletes the selection, or the character after the caret.
            if (sel.length == 0 && sel.location < length) editor.setSelectedRange({sel.location, 1});
            if (editor.selectedRange().length > 0) editor.deleteBackward();
            return true;
        case DesktopKey::Return:
            if constexpr (requires { editor.returnKey(); }) {
                if (isField) {
                    editor.returnKey();
                    return true;
                }
            }
            editor.insertText("\n");
            return true;
        case DesktopKey::Left:
        case DesktopKey::Up:
        case DesktopKey::Home: {
            bool toStart = key.key != DesktopKey::Left || (isField && key.key == DesktopKey::Up);
            std::size_t at = toStart ? 0 : (sel.length > 0 ? sel.location : (sel.location > 0 ? sel.location - 1 : 0));
            editor.setSelectedRange({at, 0});
            return true;
        }
        case DesktopKey::Right:
        case DesktopKey::Down:
        case DesktopKey::End: {
            bool toEnd = key.key != DesktopKey::Right;
            std::size_t at = toEnd ? length : (sel.length > 0 ? sel.end() : std::min(length, sel.location + 1));
            editor.setSelectedRange({at, 0});
            return true;
        }
        default:
            return false;
    }
}

}  // namespace

KeyRouter::FullScreenExit& KeyRouter::fullScreenExit() {
    static FullScreenExit exit;
    return exit;
}

KeyRouter::FullScreenKeyHandler& KeyRouter::fullScreenKeyHandler() {
    static FullScreenKeyHandler handler;
    return handler;
}

KeyRouter::PageKeyHandler& KeyRouter::pageKeyHandler() {
    static PageKeyHandler handler;
    return handler;
}

KeyRouter::VolumeButtonHandler& KeyRouter::volumeButtonHandler() {
    static VolumeButtonHandler handler;
    return handler;
}

KeyOutcome KeyRouter::route(Window& window, const std::shared_ptr<View>& pressedView, const KeyPress& key) {
    auto app = Application::sharedApplication();
    if (key.key == DesktopKey::VolumeUp || key.key == DesktopKey::VolumeDown) {
        if (!volumeButtonHandler()) return KeyOutcome::Ignored;
        volumeButtonHandler()(key.key == DesktopKey::VolumeUp);
        return KeyOutcome::Volume;
    }
    if (key.ctrl && key.key == DesktopKey::Text && (key.text == "r" || key.text == "R")) {
        auto device = Device::currentDevice();
        device->setOrientation(nextQuarterTurn(device->orientation()));
        return KeyOutcome::Rotated;
    }
    if (key.key == DesktopKey::Escape && !key.ctrl) {
        // An alert in front takes Escape as the system's cancel; nothing behind it sees the key.
        if (AlertView::cancelFrontmostAlert()) return KeyOutcome::AlertCancelled;
        if (fullScreenExit() && fullScreenExit()()) return KeyOutcome::FullScreenLeft;
        if (app->applicationState() == ApplicationState::Active) {
            app->resignActive();
            app->enterBackground();
        }
        return KeyOutcome::Home;
    }
    if (key.key == DesktopKey::Back && fullScreenExit() && fullScreenExit()())
        return KeyOutcome::FullScreenLeft;
    // A page shown full screen covers everything else: its keys are the page's, whatever was pressed last.
    if (fullScreenKeyHandler() && fullScreenKeyHandler()(key)) return KeyOutcome::Page;
    auto responder = window.firstResponder();
    if (auto field = std::dynamic_pointer_cast<TextField>(responder); field && field->isEditing())
        return edit(*field, key, true) ? KeyOutcome::Edited : KeyOutcome::Ignored;
    if (auto textView = std::dynamic_pointer_cast<TextView>(responder);
        textView && textView->isEditing() && textView->isEditable())
        return edit(*textView, key, false) ? KeyOutcome::Edited : KeyOutcome::Ignored;
    if (pressedView && pageKeyHandler() && pageKeyHandler()(*pressedView, key)) return KeyOutcome::Page;
    return KeyOutcome::Ignored;
}

}  // namespace platform

/*
 * Shows the application in a GTK window and feeds that window's input back to it. GTK signals
 * reach plain callbacks that forward to the DesktopWindow given as user data; pointer positions
 * become upright screen points for the touch mapper or scrollWheel, and keys go to KeyRouter. The
 * other way, layer damage queues a redraw, and onDraw takes a snapshot, turns it with the
 * interface and paints it. Both directions share the orientation last drawn, so input is read
 * against the picture on show. GTK is initialised in isAvailable, not in the constructor, so that
 * call has to come first.
 */
#include "platform/ui/DesktopWindow.h"

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <csignal>

#include <chrono>
#include <utility>
#include <cstdio>
#include <cstdlib>

#include "platform/base/Log.h"
#include "platform/foundation/Clock.h"
#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "platform/ui/Layer.h"
#include "platform/ui/LayerAnimation.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ViewTreeDump.h"
#include "platform/ui/Window.h"

namespace platform {

namespace {

// The one window that redraws on damage (the layer tree's observer is a plain function).
DesktopWindow* damageTarget = nullptr;

void damaged() {
    if (damageTarget) damageTarget->setNeedsRedraw();
}

gboolean drawCallback(GtkWidget*, cairo_t* cr, gpointer self) {
    static_cast<DesktopWindow*>(self)->onDraw(cr);
    return TRUE;
}

// GDK reports a double click as an extra event on top of the ordinary presses and releases, so
// dropping the extra one still leaves each press paired with its release.
gboolean buttonCallback(GtkWidget*, GdkEventButton* e, gpointer self) {
    if (e->type != GDK_BUTTON_PRESS && e->type != GDK_BUTTON_RELEASE) return TRUE;  // no double clicks
    static_cast<DesktopWindow*>(self)->onButton(e->type == GDK_BUTTON_PRESS, e->x, e->y, e->button, e->state,
                                                e->time);
    return TRUE;
}

gboolean motionCallback(GtkWidget*, GdkEventMotion* e, gpointer self) {
    static_cast<DesktopWindow*>(self)->onMotion(e->x, e->y, e->time);
    return TRUE;
}

// Wheel notches become whole steps, positive towards the right and bottom of the window. Smooth
// devices report their own deltas, which may be fractions of a step.
gboolean scrollCallback(GtkWidget*, GdkEventScroll* e, gpointer self) {
    double dx = 0, dy = 0;
    switch (e->direction) {
        case GDK_SCROLL_UP:
            dy = -1;
            break;
        case GDK_SCROLL_DOWN:
            dy = 1;
            break;
        case GDK_SCROLL_LEFT:
            dx = -1;
            break;
        case GDK_SCROLL_RIGHT:
            dx = 1;
            break;
        case GDK_SCROLL_SMOOTH:
            gdk_event_get_scroll_deltas(reinterpret_cast<GdkEvent*>(e), &dx, &dy);
            break;
    }
    static_cast<DesktopWindow*>(self)->onScroll(e->x, e->y, dx, dy, e->state);
    return TRUE;
}

// Returning TRUE stops GTK's own key handling, such as moving the focus on Tab.
gboolean keyCallback(GtkWidget*, GdkEventKey* e, gpointer self) {
    static_cast<DesktopWindow*>(self)->onKey(e->keyval, e->state);
    return TRUE;
}

// GLib runs this from the main loop rather than inside the signal handler, so it may call ordinary
// code. Keeping the source installed also keeps its id valid for the destructor to remove.
gboolean signalCallback(gpointer) {
    if (damageTarget) damageTarget->onClose();
    return G_SOURCE_CONTINUE;
}

// SIGUSR2 writes what the windows show to the file KESU_VIEW_TREE_FILE names (scripts check screens so).
// Not SIGUSR1: the page engine's script runtime suspends its threads with it for garbage collection.
gboolean dumpCallback(gpointer) {
    if (const char* path = std::getenv("KESU_VIEW_TREE_FILE"); path && *path) writeViewTree(path);
    return G_SOURCE_CONTINUE;
}

gboolean deleteCallback(GtkWidget*, GdkEvent*, gpointer self) {
    static_cast<DesktopWindow*>(self)->onClose();
    return TRUE;  // the program ends the window itself
}

}  // namespace

// The screen size is always given upright: 320 x 480 becomes a 480 x 320 window in either
// landscape.
Size desktopWindowSize(InterfaceOrientation o, Size screen) {
    return isLandscape(o) ? Size{screen.height, screen.width} : screen;
}

// Undoes the turn that onDraw paints with, so the two must change together. On a 320 x 480 screen
// in LandscapeRight, the window's top right corner (480, 0) gives (0, 0), the upright screen's
// origin.
Point screenPointForWindowPoint(InterfaceOrientation o, Point p, Size screen) {
    switch (o) {
        case InterfaceOrientation::LandscapeRight:  // the screen's left edge is the window's top
            return {p.y, screen.height - p.x};
        case InterfaceOrientation::LandscapeLeft:  // the screen's right edge is the window's top
            return {screen.width - p.y, p.x};
        case InterfaceOrientation::PortraitUpsideDown:
            return {screen.width - p.x, screen.height - p.y};
        default:
            return p;
    }
}

// Turns a direction rather than a place. Shift makes a purely vertical wheel scroll sideways; a
// device that already reports a sideways part is left as it is.
Point screenWheelSteps(InterfaceOrientation o, double dx, double dy, bool shift) {
    if (shift && dx == 0) std::swap(dx, dy);
    Size any{1, 1};
    // Mapping both the origin and the step and subtracting cancels the screen size, so a 1 x 1
    // size will do. One step down in LandscapeRight maps (0, 0) to (0, 1) and (0, 1) to (1, 1),
    // giving (1, 0).
    Point a = screenPointForWindowPoint(o, {0, 0}, any);
    Point b = screenPointForWindowPoint(o, {dx, dy}, any);
    return {b.x - a.x, b.y - a.y};
}

namespace {
// Each key by the display's key for it; the keypad's and other aliases follow the main key.
struct KeyvalOfKey {
    unsigned keyval;
    DesktopKey key;
};
// Order matters: keyvalFromKeyPress returns the first entry for a key, so an alias placed above
// the main key would become the answer.
constexpr KeyvalOfKey kKeyvals[] = {
    {GDK_KEY_BackSpace, DesktopKey::Backspace}, {GDK_KEY_Delete, DesktopKey::Delete},
    {GDK_KEY_Return, DesktopKey::Return},       {GDK_KEY_Left, DesktopKey::Left},
    {GDK_KEY_Right, DesktopKey::Right},         {GDK_KEY_Up, DesktopKey::Up},
    {GDK_KEY_Down, DesktopKey::Down},           {GDK_KEY_Home, DesktopKey::Home},
    {GDK_KEY_End, DesktopKey::End},             {GDK_KEY_Page_Up, DesktopKey::PageUp},
    {GDK_KEY_Page_Down, DesktopKey::PageDown},  {GDK_KEY_Escape, DesktopKey::Escape},
    {GDK_KEY_Back, DesktopKey::Back},  // a keyboard's or remote's back key
    {GDK_KEY_Tab, DesktopKey::Tab},             {GDK_KEY_KP_Delete, DesktopKey::Delete},
    {GDK_KEY_KP_Enter, DesktopKey::Return},     {GDK_KEY_ISO_Enter, DesktopKey::Return},
    {GDK_KEY_KP_Left, DesktopKey::Left},        {GDK_KEY_KP_Right, DesktopKey::Right},
    {GDK_KEY_KP_Up, DesktopKey::Up},            {GDK_KEY_KP_Down, DesktopKey::Down},
    {GDK_KEY_KP_Home, DesktopKey::Home},        {GDK_KEY_KP_End, DesktopKey::End},
    {GDK_KEY_KP_Page_Up, DesktopKey::PageUp},   {GDK_KEY_KP_Page_Down, DesktopKey::PageDown},
    {GDK_KEY_ISO_Left_Tab, DesktopKey::Tab},
    {GDK_KEY_AudioRaiseVolume, DesktopKey::VolumeUp}, {GDK_KEY_AudioLowerVolume, DesktopKey::VolumeDown},
};
}  // namespace

// Named keys are looked up before characters, so they never arrive as Text. A key with neither a
// table entry nor a printable character stays Other, with its modifiers still set.
KeyPress keyPressFromKeyval(unsigned keyval, unsigned state) {
    KeyPress k;
    k.ctrl = (state & GDK_CONTROL_MASK) != 0;
    k.shift = (state & GDK_SHIFT_MASK) != 0;
    for (const KeyvalOfKey& entry : kKeyvals)
        if (entry.keyval == keyval) {
            k.key = entry.key;
            return k;
        }
    gunichar c = gdk_keyval_to_unicode(keyval);
    if (c == 0 || g_unichar_iscntrl(c)) return k;
    // With Ctrl the letter names a command: the same whatever the shift state.
    if (k.ctrl) c = g_unichar_tolower(c);
    // g_unichar_to_utf8 writes at most six bytes and adds no terminator, so the returned length
    // decides how much is copied.
    char utf8[8] = {};
    int n = g_unichar_to_utf8(c, utf8);
    k.key = DesktopKey::Text;
    k.text.assign(utf8, static_cast<std::size_t>(n));
    return k;
}

// The reverse lookup, without the modifiers. Only the first character of the text counts; empty
// text or a key outside the table gives 0.
unsigned keyvalFromKeyPress(const KeyPress& key) {
    if (key.key == DesktopKey::Text)
        return key.text.empty() ? 0 : gdk_unicode_to_keyval(g_utf8_get_char(key.text.c_str()));
    for (const KeyvalOfKey& entry : kKeyvals)
        if (entry.key == key.key) return entry.keyval;
    return 0;
}

bool DesktopWindow::isAvailable() {
    // -1 means not tried yet. The first answer holds for the life of the process, even if DISPLAY
    // changes later.
    static int available = -1;
    if (available < 0) {
        const char* display = std::getenv("DISPLAY");
        available = display && *display && gtk_init_check(nullptr, nullptr) ? 1 : 0;
    }
    return available == 1;
}

DesktopWindow::DesktopWindow(const std::string& title)
    : _pointer([this](int id, TouchPhase phase, Point p) {
          // The key window is looked up for each touch, as it can change during a drag; with none,
          // the touch is dropped. The time comes from _eventTime, so handlers must set that before
          // calling _pointer.
          if (auto w = Application::sharedApplication()->keyWindow()) w->injectTouch(id, phase, p, _eventTime);
      }) {
    auto screen = Screen::mainScreen();
    _scale = screen->scale();
    Size pixels = screen->pixelSize();
    _window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(_window), title.c_str());
    // A window that cannot be resized follows its content's size request, which is how onDraw
    // later swaps its width and height.
    gtk_window_set_resizable(GTK_WINDOW(_window), FALSE);
    _area = gtk_drawing_area_new();
    gtk_widget_set_size_request(_area, static_cast<int>(pixels.width), static_cast<int>(pixels.height));
    // A drawing area receives no pointer events unless it asks for them.
    gtk_widget_add_events(_area, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK |
                                     GDK_SCROLL_MASK | GDK_SMOOTH_SCROLL_MASK);
    gtk_container_add(GTK_CONTAINER(_window), _area);
    g_signal_connect(_area, "draw", G_CALLBACK(drawCallback), this);
    g_signal_connect(_area, "button-press-event", G_CALLBACK(buttonCallback), this);
    g_signal_connect(_area, "button-release-event", G_CALLBACK(buttonCallback), this);
    g_signal_connect(_area, "motion-notify-event", G_CALLBACK(motionCallback), this);
    g_signal_connect(_area, "scroll-event", G_CALLBACK(scrollCallback), this);
    g_signal_connect(_window, "key-press-event", G_CALLBACK(keyCallback), this);
    g_signal_connect(_window, "delete-event", G_CALLBACK(deleteCallback), this);
    // The most recently built window takes over damage and termination signals.
    damageTarget = this;
    Layer::setDamageObserver(&damaged);
    // The desktop session ending the program closes the window the same way.
    _signalSources[0] = g_unix_signal_add(SIGTERM, signalCallback, nullptr);
    _signalSources[1] = g_unix_signal_add(SIGINT, signalCallback, nullptr);
    if (const char* path = std::getenv("KESU_VIEW_TREE_FILE"); path && *path)
        _signalSources[2] = g_unix_signal_add(SIGUSR2, dumpCallback, nullptr);
}

DesktopWindow::~DesktopWindow() {
    for (unsigned source : _signalSources)
        if (source) g_source_remove(source);
    // A window built later may have taken over the damage; its registration must survive this
    // one's end.
    if (damageTarget == this) {
        damageTarget = nullptr;
        Layer::setDamageObserver(nullptr);
    }
    if (_window) gtk_widget_destroy(_window);
}

void DesktopWindow::show() {
    gtk_widget_show_all(_window);
    gtk_window_present(GTK_WINDOW(_window));
}

void DesktopWindow::setNeedsRedraw() {
    // Changes made while drawing (the layout pass) are in the frame being drawn.
    if (_queued || _drawing || !_area) return;
    // Further changes before the next draw return early above, so a burst of them costs one frame.
    // onDraw clears the flag.
    _queued = true;
    gtk_widget_queue_draw(_area);
}

void DesktopWindow::onDraw(void* cairo) {
    auto* cr = static_cast<cairo_t*>(cairo);
    auto started = std::chrono::steady_clock::now();
    // Cleared before the snapshot, so that a request made after it, such as the one for running
    // animations below, can queue the next frame.
    _queued = false;
    _drawing = true;
    auto image = Application::sharedApplication()->screenSnapshot(_scale);
    _drawing = false;
    // The window turns with the interface.
    auto o = Application::sharedApplication()->statusBarOrientation();
    Size screen = Screen::mainScreen()->bounds().size;
    // The size request changes only on a turn. _shownOrientation is also what screenPoint uses to
    // read clicks.
    if (o != _shownOrientation) {
        _shownOrientation = o;
        Size size = desktopWindowSize(o, screen);
        gtk_widget_set_size_request(_area, static_cast<int>(size.width * _scale), static_cast<int>(size.height * _scale));
    }
    double w = screen.width * _scale, h = screen.height * _scale;
    cairo_matrix_t turn;
    switch (o) {
        // These matrices take upright screen pixels to window pixels. With h = 480, LandscapeRight
        // sends (x, y) to (480 - y, x), so the screen's origin lands in the window's top right
        // corner.
        case InterfaceOrientation::LandscapeRight:
            cairo_matrix_init(&turn, 0, 1, -1, 0, h, 0);
            break;
        case InterfaceOrientation::LandscapeLeft:
            cairo_matrix_init(&turn, 0, -1, 1, 0, 0, w);
            break;
        case InterfaceOrientation::PortraitUpsideDown:
            cairo_matrix_init(&turn, -1, 0, 0, -1, w, h);
            break;
        default:
            cairo_matrix_init_identity(&turn);
    }
    cairo_transform(cr, &turn);
    if (Application::sharedApplication()->applicationState() == ApplicationState::Background) {
        // Gone home: the device's home screen, the application's icon in its middle; a click opens it again.
        cairo_set_source_rgb(cr, 0.12, 0.14, 0.18);
        cairo_paint(cr);
        if (auto icon = Image::imageNamed("Icon.png"); icon && icon->surface()) {
            Size size = icon->size();
            // The icon is placed in points, hence the scale: 60 points wide on a 320 point screen
            // starts at 130. The snapshot below is already taken at _scale and is painted without
            // it.
            cairo_scale(cr, _scale, _scale);
            cairo_set_source_surface(cr, icon->surface(), (screen.width - size.width) / 2,
                                     (screen.height - size.height) / 2);
            cairo_paint(cr);
        }
    } else if (image && image->surface()) {
        // SOURCE replaces the window's pixels instead of blending the snapshot over them.
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_surface(cr, image->surface(), 0, 0);
        cairo_paint(cr);
    }
    ++_draws;
    // Running animations move on every frame.
    if (LayerAnimations::runningCount() > 0) setNeedsRedraw();
    // The time reported is in seconds and includes taking the snapshot as well as painting.
    if (_onDraw)
        _onDraw(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
}

// Pixels are divided by the scale before the turn because the screen's bounds are in points. At
// scale 2 on a 320 x 480 screen in LandscapeRight, pixel (960, 0) is window point (480, 0) and
// screen point (0, 0).
Point DesktopWindow::screenPoint(double x, double y) const {
    return screenPointForWindowPoint(_shownOrientation, {x / _scale, y / _scale},
                                     Screen::mainScreen()->bounds().size);
}

void DesktopWindow::onButton(bool press, double x, double y, unsigned button, unsigned state,
                             std::uint32_t time) {
    if (button != 1) return;
    // Set before the mapper runs, since the touches it delivers carry this time.
    _eventTime = _eventClock.timeOf(time, Clock::now());
    auto app = Application::sharedApplication();
    Point p = screenPoint(x, y);
    if (press) {
        gtk_widget_grab_focus(_window);
        // Back from the home screen: the click opens the application again and touches nothing.
        if (app->applicationState() != ApplicationState::Active && !_pointer.isPressed()) {
            // The mapper never hears of this press, so the motion and release that follow it are
            // ignored there.
            app->becomeActive();
            setNeedsRedraw();
            return;
        }
        // Remembered so that later keys can go to the page under the last press. onKey locks the
        // reference, and a view gone by then counts as none.
        if (auto w = app->keyWindow()) {
            Event probe;
            _pressedView = w->hitTest(p, &probe);
        }
        // The spread axis is one step to the window's right in screen terms, (0, -1) in
        // LandscapeRight. Quarter turns keep its length at 1, as the mapper requires.
        _pointer.press(p, (state & GDK_CONTROL_MASK) != 0, screenWheelSteps(_shownOrientation, 1, 0, false));
    } else {
        _pointer.release(p);
    }
}

// Motion also arrives with no button down. The mapper ignores it, but the event clock still learns
// from its stamp.
void DesktopWindow::onMotion(double x, double y, std::uint32_t time) {
    _eventTime = _eventClock.timeOf(time, Clock::now());
    _pointer.motion(screenPoint(x, y));
}

void DesktopWindow::onScroll(double x, double y, double dx, double dy, unsigned state) {
    auto app = Application::sharedApplication();
    auto w = app->keyWindow();
    // The wheel waits while a button is down: the drag in progress has the content.
    if (!w || app->applicationState() != ApplicationState::Active || _pointer.isPressed()) return;
    // Wheel turns scroll the view directly rather than as injected touches, so this has to be
    // checked here.
    if (app->isIgnoringInteractionEvents()) return;
    scrollWheel(*w, screenPoint(x, y), screenWheelSteps(_shownOrientation, dx, dy, (state & GDK_SHIFT_MASK) != 0));
}

void DesktopWindow::onKey(unsigned keyval, unsigned state) {
    auto app = Application::sharedApplication();
    auto w = app->keyWindow();
    // With the application in the background keys do nothing, and a click is what brings it back.
    if (!w || app->applicationState() != ApplicationState::Active) return;
    // Going home changes what onDraw paints through the application's state, so the redraw is
    // asked for here rather than left to layer damage.
    if (KeyRouter::route(*w, _pressedView.lock(), keyPressFromKeyval(keyval, state)) == KeyOutcome::Home)
        setNeedsRedraw();
}

// Ends a touch in progress as cancelled before the close handler runs. There is no input event to
// take a time from, so the process clock supplies it. The window itself stays until the
// destructor.
void DesktopWindow::onClose() {
    _eventTime = Clock::now();
    _pointer.cancel();
    if (_onClose) _onClose();
}

}  // namespace platform

/*
 * Builds GDK events by hand and dispatches them straight to the engine view's widget, so the page
 * receives input that never came from the window system. Each sender needs the widget's GdkWindow
 * and quietly does nothing without one, then fills in the event and passes it, with the seat's
 * pointer or keyboard, to a shared step that delivers and frees it. No state is kept between
 * calls: the caller orders press, move and release and says whether the button is down during a
 * move.
 */
#include "platform/web/WebPageInput.h"

#include <gtk/gtk.h>

#include "platform/ui/DesktopWindow.h"

namespace platform {

namespace {

// The display's pointer or keyboard of the engine view's window.
GdkDevice* seatDevice(GdkWindow* window, bool keyboard) {
    GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(window));
    if (!seat) return nullptr;
    return keyboard ? gdk_seat_get_keyboard(seat) : gdk_seat_get_pointer(seat);
}

// Hands an event made for the engine view's window to the view, from the device, and frees it.
void deliver(GtkWidget* engineView, GdkEvent* event, GdkDevice* device) {
    if (device) gdk_event_set_device(event, device);
    // Handlers run before this returns, so the event can be freed straight after.
    gtk_widget_event(engineView, event);
    gdk_event_free(event);
}

}  // namespace

void sendPagePointer(GtkWidget* engineView, PagePointerAction action, Point point, bool buttonHeld) {
    GdkWindow* target = engineView ? gtk_widget_get_window(engineView) : nullptr;
    if (!target) return;
    GdkEvent* event = nullptr;
    if (action == PagePointerAction::Move) {
        event = gdk_event_new(GDK_MOTION_NOTIFY);
        // gdk_event_free drops a reference on the event's window, so the event must own one;
        // without it each event would cost the widget's window a reference.
        event->motion.window = GDK_WINDOW(g_object_ref(target));
        event->motion.send_event = TRUE;
        event->motion.time = GDK_CURRENT_TIME;
        event->motion.x = event->motion.x_root = point.x;
        event->motion.y = event->motion.y_root = point.y;
        event->motion.state = buttonHeld ? GDK_BUTTON1_MASK : 0;
    } else {
        event = gdk_event_new(action == PagePointerAction::Press ? GDK_BUTTON_PRESS : GDK_BUTTON_RELEASE);
        event->button.window = GDK_WINDOW(g_object_ref(target));
        event->button.send_event = TRUE;
        event->button.time = GDK_CURRENT_TIME;
        event->button.x = event->button.x_root = point.x;
        event->button.y = event->button.y_root = point.y;
        event->button.button = 1;
        // GDK's state is that from just before the event: a press finds no button down, a release
        // still finds button 1 held.
        event->button.state = action == PagePointerAction::Release ? GDK_BUTTON1_MASK : 0;
    }
    deliver(engineView, event, seatDevice(target, false));
}

namespace {

void sendKeyEvent(GtkWidget* engineView, GdkEventType type, unsigned keyval, unsigned state) {
    GdkWindow* target = engineView ? gtk_widget_get_window(engineView) : nullptr;
    if (!target) return;
    GdkEvent* event = gdk_event_new(type);
    event->key.window = GDK_WINDOW(g_object_ref(target));
    event->key.send_event = TRUE;
    event->key.time = GDK_CURRENT_TIME;
    event->key.keyval = keyval;
    event->key.state = state;
    // The key's place on the keyboard, where the keyboard has it: pages read it as the key's code.
    GdkKeymapKey* keys = nullptr;
    gint count = 0;
    if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_window_get_display(target)), keyval,
                                          &keys, &count) &&
        count > 0)
        event->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
    g_free(keys);
    deliver(engineView, event, seatDevice(target, true));
}

}  // namespace

void sendPageEscape(GtkWidget* engineView) { sendKeyEvent(engineView, GDK_KEY_PRESS, GDK_KEY_Escape, 0); }

bool sendPageKey(GtkWidget* engineView, const KeyPress& key) {
    unsigned keyval = keyvalFromKeyPress(key);
    // Zero means no counterpart, and nothing is sent. True only says that the key could be
    // translated, not that the page used it.
    if (!keyval) return false;
    unsigned state = (key.ctrl ? GDK_CONTROL_MASK : 0) | (key.shift ? GDK_SHIFT_MASK : 0);
    sendKeyEvent(engineView, GDK_KEY_PRESS, keyval, state);
    sendKeyEvent(engineView, GDK_KEY_RELEASE, keyval, state);
    return true;
}

}  // namespace platform

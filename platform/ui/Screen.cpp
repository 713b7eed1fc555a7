/*
 * Tracks which screens are attached and computes the part of a screen left free by the status bar.
 * The main screen and the list of external ones are shared instances reached through Singletons.
 * Connecting and disconnecting change that list first and then post a notification carrying the
 * screen, so an observer that calls screens() sees the new state.
 */
#include "platform/ui/Screen.h"

#include <algorithm>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Singletons.h"
#include "platform/ui/Application.h"

namespace platform {

namespace {
struct ExternalScreens {
    std::vector<std::shared_ptr<Screen>> list;
};
}  // namespace

std::shared_ptr<Screen> Screen::mainScreen() { return Singletons::get<Screen>(); }

std::vector<std::shared_ptr<Screen>> Screen::screens() {
    std::vector<std::shared_ptr<Screen>> all{mainScreen()};
    auto ext = Singletons::get<ExternalScreens>();
    all.insert(all.end(), ext->list.begin(), ext->list.end());
    return all;
}

void Screen::connectExternalScreen(std::shared_ptr<Screen> screen) {
    Singletons::get<ExternalScreens>()->list.push_back(screen);
    Notification note;
    note.name = ScreenDidConnectNotification;
    note.sender = screen.get();
    note.object = screen;
    note.objectType = typeid(Screen);
    NotificationCenter::defaultCenter()->postNotification(note);
}

void Screen::disconnectExternalScreen(const std::shared_ptr<Screen>& screen) {
    auto& l = Singletons::get<ExternalScreens>()->list;
    const auto before = l.size();
    l.erase(std::remove(l.begin(), l.end(), screen), l.end());
    // A screen that was not in the list posts nothing.
    if (l.size() == before) return;
    Notification note;
    note.name = ScreenDidDisconnectNotification;
    note.sender = screen.get();
    note.object = screen;
    note.objectType = typeid(Screen);
    NotificationCenter::defaultCenter()->postNotification(note);
}

Rect Screen::applicationFrame() const {
    Rect b = bounds();
    auto app = Application::sharedApplication();
    // External screens carry no status bar here, so they keep their full bounds.
    if (this != mainScreen().get() || app->isStatusBarHidden()) return b;
    double h = app->statusBarHeight();
    int o = static_cast<int>(app->statusBarOrientation());
    // Bounds stay portrait, so a turned bar eats into a different edge. With 768 x 1024 and a bar
    // of 20, case 2 gives {0, 0, 768, 1004} and case 3 gives {20, 0, 748, 1024}.
    switch (o) {
        case 2:
            return {0, 0, b.width(), b.height() - h};
        case 3:
            return {h, 0, b.width() - h,
                    b.height()};  // landscape right: the bar along the screen's left edge
        case 4:
            return {0, 0, b.width() - h, b.height()};  // landscape left: along the right edge
        default:
            return {0, h, b.width(), b.height() - h};
    }
}

}  // namespace platform

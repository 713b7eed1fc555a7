/*
 * Holds the state of one running application and reports its changes. A life-cycle change sets the
 * state first, then calls the delegate if there is one, then posts a notification with this object
 * as sender, so both listeners already see the new state. Windows are kept in two lists: weak
 * references for ordering, events and snapshots, and strong ones that keep visible windows alive.
 * The status bar orientation decides the edge where status bar and keyboard lie, in screen
 * coordinates that do not turn with the interface. URL requests and background tasks are only
 * recorded here.
 */
#include "platform/ui/Application.h"

#include <algorithm>
#include <cstdio>

#include "platform/base/AsciiText.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Singletons.h"
#include "platform/ui/Device.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

namespace platform {

std::string stringFromRect(const Rect& r) {
    char buf[160];
    // %g keeps six significant digits, so 320.5 passes unchanged while 1234567 becomes
    // 1.23457e+06.
    std::snprintf(buf, sizeof buf, "{{%g, %g}, {%g, %g}}", r.x(), r.y(), r.width(), r.height());
    return buf;
}

Rect rectFromString(const std::string& s) {
    double x, y, w, h;
    // A space in the format matches any run of whitespace, even none, so "{{1,2},{3,4}}" parses
    // too. The four doubles start uninitialised and are read only when all four were converted.
    if (std::sscanf(s.c_str(), " {{ %lf , %lf } , { %lf , %lf }}", &x, &y, &w, &h) == 4) return {x, y, w, h};
    return {};
}

Application::Application() = default;

std::shared_ptr<Application> Application::sharedApplication() { return Singletons::get<Application>(); }

void Application::post(const char* name, Value userInfo) {
    NotificationCenter::defaultCenter()->postNotificationName(name, this, std::move(userInfo));
}

bool Application::launch(const Value& options) {
    bool ok = true;
    if (delegate_) ok = delegate_->applicationDidFinishLaunchingWithOptions(*this, options);
    // Posted even when the delegate refused; a refusal only keeps the application from becoming
    // active.
    post(ApplicationDidFinishLaunchingNotification, options);
    if (!ok) return false;
    becomeActive();
    return true;
}

void Application::resignActive() {
    // Acts only from Active, so a call in the background does not lift the state back to Inactive.
    if (state_ != ApplicationState::Active) return;
    state_ = ApplicationState::Inactive;
    if (delegate_) delegate_->applicationWillResignActive(*this);
    post(ApplicationWillResignActiveNotification);
}

void Application::enterBackground() {
    // An active application passes through Inactive first, so listeners hear will-resign-active
    // before did-enter-background. A second call in the background does nothing.
    resignActive();
    if (state_ == ApplicationState::Background) return;
    state_ = ApplicationState::Background;
    if (delegate_) delegate_->applicationDidEnterBackground(*this);
    post(ApplicationDidEnterBackgroundNotification);
}

void Application::enterForeground() {
    if (state_ != ApplicationState::Background) return;
    // Coming forward ends in Inactive; becomeActive is the separate step that leads to Active.
    state_ = ApplicationState::Inactive;
    if (delegate_) delegate_->applicationWillEnterForeground(*this);
    post(ApplicationWillEnterForegroundNotification);
}

void Application::becomeActive() {
    // From the background, will-enter-foreground is announced before did-become-active. The state
    // is tested again afterwards because a listener may already have activated the application
    // during that call.
    if (state_ == ApplicationState::Background) enterForeground();
    if (state_ == ApplicationState::Active) return;
    state_ = ApplicationState::Active;
    if (delegate_) delegate_->applicationDidBecomeActive(*this);
    post(ApplicationDidBecomeActiveNotification);
}

void Application::terminate() {
    if (delegate_) delegate_->applicationWillTerminate(*this);
    post(ApplicationWillTerminateNotification);
}

void Application::receiveMemoryWarning() {
    if (delegate_) delegate_->applicationDidReceiveMemoryWarning(*this);
    post(ApplicationDidReceiveMemoryWarningNotification);
}

bool Application::deliverOpenURL(const std::string& url, const std::string& source) {
    if (!delegate_) return false;
    return delegate_->applicationOpenURL(*this, url, source, Value());
}

std::vector<std::shared_ptr<Window>> Application::windows() const {
    std::vector<std::shared_ptr<Window>> out;
    for (const auto& w : windows_)
        if (auto s = w.lock()) out.push_back(s);
    // Lowest level first. The stable sort keeps registration order among windows of equal level,
    // so of two such windows the one registered later is drawn on top.
    std::stable_sort(out.begin(), out.end(),
                     [](const auto& a, const auto& b) { return a->windowLevel() < b->windowLevel(); });
    return out;
}

void Application::registerWindow(const std::shared_ptr<Window>& w) {
    // Entries of destroyed windows are cleared out here; windows() merely skips them.
    windows_.erase(std::remove_if(windows_.begin(), windows_.end(), [](auto& x) { return x.expired(); }),
                   windows_.end());
    windows_.push_back(w);
}

void Application::windowVisibilityChanged(const std::shared_ptr<Window>& w, bool visible) {
    // The search makes repeated calls harmless: a window is retained once however often it is
    // shown, and hiding one that is not in the list changes nothing.
    auto it = std::find(visibleWindows_.begin(), visibleWindows_.end(), w);
    if (visible && it == visibleWindows_.end()) visibleWindows_.push_back(w);
    if (!visible && it != visibleWindows_.end()) visibleWindows_.erase(it);
}

void Application::sendEvent(Event& event) {
    std::shared_ptr<Window> target;
    // Touches that did not change are passed over. If several changed, the window of the last one
    // in the iteration receives the whole event; if none did, the event goes nowhere.
    for (const auto& t : event.allTouches())
        if (t->phase() != TouchPhase::Stationary) target = t->window();
    if (target) target->sendEvent(event);
}

std::shared_ptr<Image> Application::screenSnapshot(double scale) {
    auto screen = Screen::mainScreen();
    // Zero or a negative scale means the screen's own scale.
    if (scale <= 0) scale = screen->scale();
    Rect b = screen->bounds();
    auto ctx = GraphicsContext::bitmap(b.size, scale, true);
    for (auto& w : windows()) {
        if (w->isHidden()) continue;
        // Pending layout is settled first, so the image shows current positions.
        w->layoutIfNeeded();
        // Saving and restoring around each window keeps its transform from carrying over to the
        // next one.
        ctx->saveGState();
        ctx->concat(w->layer().transformToSuperlayer());
        w->renderInContext(*ctx);
        ctx->restoreGState();
    }
    return ctx->takeImage();
}

void Application::setStatusBarOrientation(InterfaceOrientation o, bool) {
    if (o == statusBarOrientation_) return;
    // The will-change notification carries the new orientation, the did-change one the old. In
    // both cases that is the value statusBarOrientation() does not return at that moment.
    Value info =
        Value::dictionary({{ApplicationStatusBarOrientationUserInfoKey, Value(static_cast<int>(o))}});
    post(ApplicationWillChangeStatusBarOrientationNotification, info);
    InterfaceOrientation old = statusBarOrientation_;
    statusBarOrientation_ = o;
    post(ApplicationDidChangeStatusBarOrientationNotification,
         Value::dictionary({{ApplicationStatusBarOrientationUserInfoKey, Value(static_cast<int>(old))}}));
    // The keyboard's frame follows from the orientation, so a visible keyboard has just moved to
    // another edge.
    if (keyboardVisible_) post(KeyboardDidChangeFrameNotification);
}

void Application::setStatusBarHidden(bool hidden, bool) {
    if (hidden == statusBarHidden_) return;
    statusBarHidden_ = hidden;
    post(ApplicationDidChangeStatusBarFrameNotification);
}

Rect Application::statusBarFrame() const {
    if (statusBarHidden_) return {};
    Rect s = Screen::mainScreen()->bounds();
    double h = statusBarHeight();
    // On a 320 by 480 screen with a bar height of 20, LandscapeLeft gives {300, 0, 20, 480}, a
    // strip along the right edge; Portrait gives {0, 0, 320, 20}.
    switch (statusBarOrientation_) {
        case InterfaceOrientation::PortraitUpsideDown:
            return {0, s.height() - h, s.width(), h};
        case InterfaceOrientation::LandscapeLeft:
            return {s.width() - h, 0, h, s.height()};
        case InterfaceOrientation::LandscapeRight:
            return {0, 0, h, s.height()};
        default:
            return {0, 0, s.width(), h};
    }
}

Rect Application::keyboardFrame() const {
    Rect s = Screen::mainScreen()->bounds();
    bool pad = Device::currentDevice()->userInterfaceIdiom() == UserInterfaceIdiom::Pad;
    double portraitHeight = pad ? 264 : 216, landscapeHeight = pad ? 352 : 162;
    // The keyboard lies on the edge opposite the status bar. On a 320 by 480 screen that is not a
    // pad, Portrait gives {0, 264, 320, 216} and LandscapeRight {158, 0, 162, 480}. In landscape
    // the keyboard's height is the rectangle's width.
    switch (statusBarOrientation_) {
        case InterfaceOrientation::PortraitUpsideDown:
            return {0, 0, s.width(), portraitHeight};
        case InterfaceOrientation::LandscapeLeft:
            return {0, 0, landscapeHeight, s.height()};
        case InterfaceOrientation::LandscapeRight:
            return {s.width() - landscapeHeight, 0, landscapeHeight, s.height()};
        default:
            return {0, s.height() - portraitHeight, s.width(), portraitHeight};
    }
}

void Application::postKeyboard(bool show) {
    Rect visible = keyboardFrame();
    // The hidden frame is the visible one pushed by its own depth past its edge: in Portrait on a
    // 320 by 480 screen, y goes from 264 to 480.
    Rect hidden = visible;
    switch (statusBarOrientation_) {
        case InterfaceOrientation::PortraitUpsideDown:
            hidden.origin.y = -visible.height();
            break;
        case InterfaceOrientation::LandscapeLeft:
            hidden.origin.x = -visible.width();
            break;
        case InterfaceOrientation::LandscapeRight:
            hidden.origin.x += visible.width();
            break;
        default:
            hidden.origin.y += visible.height();
            break;
    }
    Rect begin = show ? hidden : visible, end = show ? visible : hidden;
    Value info = Value::dictionary({{KeyboardFrameBeginUserInfoKey, Value(stringFromRect(begin))},
                                    {KeyboardFrameEndUserInfoKey, Value(stringFromRect(end))},
                                    {KeyboardAnimationDurationUserInfoKey, Value(0.25)},
                                    {KeyboardAnimationCurveUserInfoKey, Value(0)}});
    post(KeyboardWillChangeFrameNotification, info);
    post(show ? KeyboardWillShowNotification : KeyboardWillHideNotification, info);
    // The flag flips between the will and did notifications, so will observers still read the old
    // visibility. All of them go out within this one call, without waiting for the stated
    // duration.
    keyboardVisible_ = show;
    post(show ? KeyboardDidShowNotification : KeyboardDidHideNotification, info);
    post(KeyboardDidChangeFrameNotification, info);
}

void Application::showKeyboard() {
    if (!keyboardVisible_) postKeyboard(true);
}
void Application::hideKeyboard() {
    if (keyboardVisible_) postKeyboard(false);
}

bool Application::canOpenURL(const std::string& url) {
    // Recorded before any check, so malformed URLs are listed too.
    queriedURLs_.push_back(url);
    size_t colon = url.find(':');
    if (colon == std::string::npos || colon == 0) return false;
    std::string scheme = asciiLower(url.substr(0, colon));
    return std::find(schemes_.begin(), schemes_.end(), scheme) != schemes_.end();
}

bool Application::openURL(const std::string& url) {
    // Kept in a separate list from the canOpenURL queries; the answer comes from the same scheme
    // test.
    openedURLs_.push_back(url);
    size_t colon = url.find(':');
    if (colon == std::string::npos || colon == 0) return false;
    std::string scheme = asciiLower(url.substr(0, colon));
    return std::find(schemes_.begin(), schemes_.end(), scheme) != schemes_.end();
}

Application::BackgroundTaskIdentifier Application::beginBackgroundTask(std::function<void()> expiration) {
    // Numbering starts at 1, which keeps 0 free for BackgroundTaskInvalid.
    BackgroundTaskIdentifier id = nextTask_++;
    backgroundTasks_.emplace_back(id, std::move(expiration));
    return id;
}

void Application::endBackgroundTask(BackgroundTaskIdentifier id) {
    // Drops the task without running its handler; an unknown id changes nothing.
    backgroundTasks_.erase(std::remove_if(backgroundTasks_.begin(), backgroundTasks_.end(),
                                          [&](auto& t) { return t.first == id; }),
                           backgroundTasks_.end());
}

void Application::expireBackgroundTasks() {
    // Handlers run from a copy, because one may call endBackgroundTask, which would otherwise
    // erase from the list being walked and destroy the function while it runs.
    auto tasks = backgroundTasks_;
    for (auto& [id, handler] : tasks)
        if (handler) handler();
}

}  // namespace platform

/*
 * Times long presses on the visible page and passes the rest of the touch stream on. sendEvent()
 * gets an event first: it starts, keeps or cancels the wait, stores the last touch, then offers
 * the event to the page through handlePress(); only an event declined there reaches the base
 * window. When the delay runs out, longPressNotified() asks the visible page for its action sheet,
 * provided its token is still the newest. A single tap over a full-screen video can toggle the
 * panel in touchesEnded().
 */
#include "browser/shell/LMWindow.h"

#include "browser/shell/LMHelper.h"
#include "browser/shell/categories/ViewExtended.h"
#include "browser/tabs/LMWeb.h"
#include "browser/tabs/LMWebHost.h"
#include "browser/tabs/LMWebView.h"
#include "browser/webvideo/LMVideoPlayerViewHolder.h"
#include "platform/foundation/RunLoop.h"

namespace browser {

namespace {

constexpr double kCancelDistanceSquared = 625;  // 25 points

// Null while there is no visible page or it has no web view; sendEvent() then counts no touch as
// the page's, so no new wait can start.
std::shared_ptr<platform::View> visibleTouchRecognizerView() {
    auto web = LMWebHost::sharedInstance()->visibleWeb();
    return web && web->webView() ? web->webView()->touchRecognizerView() : nullptr;
}

// Searches depth first. A view matches only if its class name is `name` and its area, in window
// coordinates, holds the point; a view of that name elsewhere does not end the search. A null root
// gives false.
bool insideViewNamed(const std::shared_ptr<platform::View>& root, const char* name,
                     platform::Point windowPoint) {
    if (!root) return false;
    if (ViewExtended::classNameOfView(*root) == name &&
        root->convertRectToView(root->bounds(), nullptr).containsPoint(windowPoint))
        return true;
    for (const auto& sub : root->subviews())
        if (insideViewNamed(sub, name, windowPoint)) return true;
    return false;
}

}  // namespace

LMWindow::~LMWindow() { cancelLongPress(); }

void LMWindow::initWithFrame(const platform::Rect& frame) {
    platform::Window::initWithFrame(frame);
    _longPressDelay = LMHelper::sharedInstance()->iOSDeviceModel() == 0 ? 0.7 : 0.5;
}

// Zero marks that no timer is waiting, so a repeated call does nothing.
void LMWindow::cancelLongPress() {
    if (_pendingLongPress) platform::RunLoop::main().cancel(_pendingLongPress);
    _pendingLongPress = 0;
}

void LMWindow::sendEvent(platform::Event& event) {
    bool cancel = false;
    auto recognizer = visibleTouchRecognizerView();
    platform::TouchSet mine = recognizer ? event.touchesForView(recognizer.get()) : platform::TouchSet{};
    const auto& all = event.allTouches();
    if (mine.size() > 1) {
        cancel = true;
    } else if (mine.size() == 1) {
        switch (mine.front()->phase()) {
            case platform::TouchPhase::Began: {
                cancelLongPress();
                _lastTapLocation = all.front()->windowLocation();
                // A new token for each began touch lets longPressNotified() tell this touch's
                // timer from an earlier one's.
                _lastEvent = ++_eventTokens;
                std::uint64_t token = _lastEvent;
                // The timer holds the window weakly, so a pending wait does not keep it alive.
                std::weak_ptr<platform::View> weak = sharedView();
                _pendingLongPress = platform::RunLoop::main().postAfter(_longPressDelay, [weak, token] {
                    if (auto self = std::static_pointer_cast<LMWindow>(weak.lock()))
                        self->longPressNotified(token);
                });
                break;
            }
            case platform::TouchPhase::Moved: {
                platform::Point p = all.front()->windowLocation();
                double dx = p.x - _lastTapLocation.x, dy = p.y - _lastTapLocation.y;
                // Measured from where the touch began, not from the previous move: 15 across and
                // 20 down give 225 + 400 = 625 and cancel, while 15 and 19 give 586 and the wait
                // goes on.
                cancel = dx * dx + dy * dy >= kCancelDistanceSquared;
                break;
            }
            case platform::TouchPhase::Stationary:
                break;
            case platform::TouchPhase::Ended:
            case platform::TouchPhase::Cancelled:
                cancel = true;
                break;
        }
    }
    // A finger lifted ends the wait even when another page came up under it meanwhile.
    if (mine.empty())
        for (const auto& touch : all)
            if (touch->phase() == platform::TouchPhase::Ended ||
                touch->phase() == platform::TouchPhase::Cancelled)
                cancel = true;
    // Stored before handlePress(), so the last touch is also known for events the video controls
    // take.
    if (!all.empty()) _lastTouch = all.front();
    if (cancel) cancelLongPress();
    if (handlePress(event)) return;
    platform::Window::sendEvent(event);
}

void LMWindow::longPressNotified(std::uint64_t eventToken) {
    // The timer has fired; keeping its id would leave isLongPressPending() true.
    _pendingLongPress = 0;
    if (eventToken == _lastEvent)
        if (auto web = LMWebHost::sharedInstance()->visibleWeb())
            web->showActionSheet(_lastTouch ? platform::TouchSet{_lastTouch} : platform::TouchSet{});
    _lastEvent = 0;
}

bool LMWindow::handlePress(platform::Event& event) {
    auto web = LMWebHost::sharedInstance()->visibleWeb();
    return web && web->checkVideoControlAndHandleEvent(event);
}

platform::Point LMWindow::currentTapLocationInView(const platform::View* view) {
    platform::Point p = _lastTouch ? _lastTouch->locationInView(view) : platform::Point{};
    _lastTouch.reset();
    return p;
}

void LMWindow::touchesEnded(const platform::TouchSet& touches, platform::Event* event) {
    auto holder = LMVideoPlayerViewHolder::sharedInstance();
    if (!touches.empty() && holder->isFullScreen() && touches.front()->tapCount() == 1 &&
        holder->findPanelViewInView(nullptr)) {
        platform::Point p = touches.front()->windowLocation();
        auto video = holder->videoView();
        // Taps on either named bar are left out, so using the bar does not also toggle the panel.
        // Without a video view neither search matches, and the tap toggles it.
        if (!insideViewNamed(video, "MPPadFullScreenTransportControls", p) &&
            !insideViewNamed(video, "MPPadFullScreenNavigationBar", p))
            holder->showOrHiddenPanel();
    }
    platform::Window::touchesEnded(touches, event);
}

void LMWindow::didAddSubview(platform::View* subview) {
    platform::Window::didAddSubview(subview);
    if (subview) LMVideoPlayerViewHolder::sharedInstance()->videoViewAddPanel(subview->sharedView());
}

// The holder is told before the base class handles the removal, the reverse of the order in
// didAddSubview().
void LMWindow::willRemoveSubview(platform::View* subview) {
    LMVideoPlayerViewHolder::sharedInstance()->videoViewWillRemove(subview);
    platform::Window::willRemoveSubview(subview);
}

}  // namespace browser

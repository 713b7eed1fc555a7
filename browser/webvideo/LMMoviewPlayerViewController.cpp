/*
 * Plays a movie address full screen and closes itself when playback ends. initWithContentURL()
 * creates the player, subscribes to its notifications and starts loading; viewDidLoad() shows the
 * player's view, under a clear cover with a Done button and a spinner while the movie is not
 * ready. The cover goes when the player reports that it is prepared or playable. Done and the
 * finish notification both end in close(), which does its work once.
 */
#include "browser/webvideo/LMMoviewPlayerViewController.h"

#include "browser/settings/LMSettingManagerLockScreen.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/media/MediaProbe.h"
#include "platform/media/MoviePlayerController.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Color.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/View.h"

namespace browser {

std::shared_ptr<LMMoviewPlayerViewController> LMMoviewPlayerViewController::initWithContentURL(
    const std::string& url) {
    return initWithContentURL(url, {});
}

std::shared_ptr<LMMoviewPlayerViewController> LMMoviewPlayerViewController::initWithContentURL(
    const std::string& url, const std::map<std::string, std::string>& formatOptions) {
    auto screen = make<LMMoviewPlayerViewController>();
    screen->_isFirstRotate = true;
    screen->setWantsFullScreenLayout(true);
    auto player = platform::MoviePlayerController::create(url);
    // Registered before prepareToPlay() below, so the options are in place for this address when
    // loading starts.
    if (!formatOptions.empty()) platform::MediaProbe::setFormatOptionsForAddress(url, formatOptions);
    player->setControlStyle(platform::MPMovieControlStyleFullscreen);
    player->setScalingMode(platform::MPMovieScalingModeAspectFit);
    player->view()->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
    screen->_moviePlayer = player;

    // The notification centre keeps the handlers, so a strong pointer in them would keep the
    // screen alive and its destructor, which removes them, would not run.
    std::weak_ptr<LMMoviewPlayerViewController> weak = screen;
    auto center = platform::NotificationCenter::defaultCenter();
    auto on = [&](const char* name, const void* sender, void (LMMoviewPlayerViewController::*handler)()) {
        // The last argument names the screen as the observers' owner, which lets the destructor
        // remove them together.
        center->addObserver(
            name, sender,
            [weak, handler](const platform::Notification&) {
                if (auto self = weak.lock()) ((*self).*handler)();
            },
            screen.get());
    };
    on(platform::MPMoviePlayerPlaybackDidFinishNotification, player.get(),
       &LMMoviewPlayerViewController::onPlaybackDidFinishNotification);
    on(platform::MPMoviePlayerLoadStateDidChangeNotification, player.get(),
       &LMMoviewPlayerViewController::onLoadStateDidChangeNotification);
    on(platform::MPMediaPlaybackIsPreparedToPlayDidChangeNotification, player.get(),
       &LMMoviewPlayerViewController::onIsPreparedToPlayDidChangeNotification);
    // The sender is null because this event comes from the application and not from the player.
    on(platform::ApplicationDidEnterBackgroundNotification, nullptr,
       &LMMoviewPlayerViewController::onDidEnterBackgroundNotification);
    // Comes after the observers are in place, so a notification posted while loading is not
    // missed.
    player->prepareToPlay();
    return screen;
}

LMMoviewPlayerViewController::~LMMoviewPlayerViewController() {
    // Observers go first, so a notification posted by stop() finds no handler of this screen.
    platform::NotificationCenter::defaultCenter()->removeObserversOwnedBy(this);
    if (_moviePlayer) _moviePlayer->stop();
}

void LMMoviewPlayerViewController::viewDidLoad() {
    auto root = view();
    platform::Rect bounds = root->bounds();
    _coverView = platform::View::create(bounds);
    _coverView->setBackgroundColor(platform::Color::clearColor());
    _coverView->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
    auto bar = platform::NavigationBar::create(platform::Rect(0, 20, bounds.width(), 44));
    bar->setBarStyle(platform::BarStyle::Black);
    bar->setAutoresizingMask(platform::FlexibleWidth);
    auto item = platform::NavigationItem::create();
    // The screen holds the cover, which holds the bar, its item and this handler; a strong pointer
    // would close that circle.
    std::weak_ptr<LMMoviewPlayerViewController> weak =
        std::static_pointer_cast<LMMoviewPlayerViewController>(shared_from_this());
    item->setLeftBarButtonItem(
        platform::BarButtonItem::create(platform::BarButtonSystemItem::Done, [weak](auto&&...) {
            if (auto self = weak.lock()) self->back();
        }));
    auto spinner = platform::ActivityIndicatorView::withStyle(platform::ActivityIndicatorViewStyle::White);
    spinner->startAnimating();
    item->setRightBarButtonItem(platform::BarButtonItem::create(spinner));
    bar->pushNavigationItem(item, false);
    _coverView->addSubview(bar);

    _moviePlayer->view()->setFrame(bounds);
    root->addSubview(_moviePlayer->view());
    // Loading began before the view existed, so the movie may be prepared by now and the
    // notification that hides the cover already past. The cover is added after the player's view
    // in order to lie above it.
    if (!_moviePlayer->isPreparedToPlay()) root->addSubview(_coverView);
    _moviePlayer->play();
}

bool LMMoviewPlayerViewController::isCoverShown() const { return _coverView && _coverView->superview(); }

// Both the prepared and the load state handlers come here, so it may run when the cover is already
// off or not yet made.
void LMMoviewPlayerViewController::hideCover() {
    if (_coverView) _coverView->removeFromSuperview();
}

void LMMoviewPlayerViewController::onIsPreparedToPlayDidChangeNotification() {
    // The notification tells of a change in either direction, so the current state decides.
    if (_moviePlayer->isPreparedToPlay()) hideCover();
}

void LMMoviewPlayerViewController::onLoadStateDidChangeNotification() {
    unsigned state = _moviePlayer->loadState();
    if (state == platform::MPMovieLoadStatePlayable || state == platform::MPMovieLoadStatePlaythroughOK)
        hideCover();
}

void LMMoviewPlayerViewController::back() {
    if (_moviePlayer && _moviePlayer->playbackState() != platform::MPMoviePlaybackStateStopped) {
        // Stopped by the user, the player posts its finish notification, which closes the screen.
        _moviePlayer->exitByUser();
        return;
    }
    close();
}

void LMMoviewPlayerViewController::onPlaybackDidFinishNotification() { close(); }

void LMMoviewPlayerViewController::close() {
    if (_closed) return;
    // Set before the dismissal, so a finish notification that arrives during it returns at once
    // and the close callback does not run twice.
    _closed = true;
    setWantsFullScreenLayout(false);
    dismissModalViewControllerAnimated(true);
    // Moved to a local first, so the running callback no longer depends on the member.
    if (auto onClose = std::move(_onClose)) onClose();
}

// Pauses a movie that is playing or seeking; in the other states, such as paused or stopped, the
// player is left as it is.
void LMMoviewPlayerViewController::onDidEnterBackgroundNotification() {
    auto state = _moviePlayer->playbackState();
    if (state == platform::MPMoviePlaybackStatePlaying ||
        state == platform::MPMoviePlaybackStateSeekingForward ||
        state == platform::MPMoviePlaybackStateSeekingBackward)
        _moviePlayer->pause();
}

// Asking changes the answer: the first call uses up the flag and allows the rotation whatever the
// lock setting says, and later calls follow the setting.
bool LMMoviewPlayerViewController::shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation) {
    if (_isFirstRotate) {
        _isFirstRotate = false;
        return true;
    }
    return LMSettingManagerLockScreen::sharedInstance()->allowsRotating();
}

}  // namespace browser

/*
 * Runs the life of one playing screen, from making the player to closing. Setup records the status
 * bar and creates the player, loading puts the player's view on screen, and each appearance starts
 * playback. Messages from the player and the related-videos panel then arrive here and are turned
 * into calls on the weakly held data source and delegate, or into dismiss(). Closing resets
 * _moviePlayer, so a null player marks a screen that is finished, and many methods test for it
 * first.
 */
#include "browser/webvideo/player/TFMoviePlayerViewController.h"

#include "browser/webvideo/player/TFMoviePlayer.h"
#include "browser/webvideo/player/TFMoviePlayerControlView.h"
#include "browser/webvideo/player/TFMoviePlayerView.h"
#include "platform/base/Log.h"
#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewAnimation.h"

namespace browser {

// Needs a screen already owned by a shared_ptr, because shared_from_this() is used below. That is
// why this is a separate step after make() and not constructor work; it also lets the virtual
// moviePlayerClass() reach a subclass's override.
void TFMoviePlayerViewController::setUpWithContentURL(const std::string& url) {
    auto app = platform::Application::sharedApplication();
    // Read now, before viewWillAppear() hides the bar, so that viewWillDisappear() can put back
    // what the user had before.
    _statusBarStyle = static_cast<int>(app->statusBarStyle());
    _statusBarHidden = app->isStatusBarHidden();
    _moviePlayer = moviePlayerClass()(url);
    _moviePlayer->setDelegate(std::static_pointer_cast<TFMoviePlayerViewController>(shared_from_this()));
    _moviePlayer->setAutostartWhenReady(true);
}

TFMoviePlayerViewController::MoviePlayerMaker TFMoviePlayerViewController::moviePlayerClass() const {
    return [](const std::string& url) { return TFMoviePlayer::create(url); };
}

std::shared_ptr<TFMoviePlayerViewController> TFMoviePlayerViewController::initWithContentURL(const std::string& url,
                                                                                             const std::string& title) {
    // The one-argument call picks the template with its default type, so this form makes a plain
    // TFMoviePlayerViewController, not a subclass.
    auto screen = initWithContentURL(url);
    screen->_moviePlayer->setTitle(title);
    return screen;
}

TFMoviePlayerViewController::~TFMoviePlayerViewController() = default;

// Reuses the same player for another video and hides the related-videos panel that the previous
// video may have left open. After dismiss() there is no player and the call does nothing.
void TFMoviePlayerViewController::setURL(const std::string& url) {
    if (!_moviePlayer) return;
    _moviePlayer->setURL(url);
    _moviePlayer->play();
    setRelativeView(true, true);
}

void TFMoviePlayerViewController::setVideoTitle(const std::string& title) {
    if (_moviePlayer) _moviePlayer->view()->controlsView()->setTitle(title);
}

void TFMoviePlayerViewController::setVideoSource(const std::shared_ptr<platform::Image>& image) {
    if (_moviePlayer) _moviePlayer->view()->controlsView()->setSourceImage(image);
}

// Note the sense of the first flag: true hides the panel, false shows it.
void TFMoviePlayerViewController::setRelativeView(bool hidden, bool animated) {
    if (_moviePlayer) _moviePlayer->view()->controlsView()->setRelativeView(hidden, animated);
}

void TFMoviePlayerViewController::setStateForCurrentIndex(long index, long count) {
    if (_moviePlayer) _moviePlayer->view()->controlsView()->setStateForCurrentIndex(index, count);
}

void TFMoviePlayerViewController::viewDidLoad() {
    view()->setBackgroundColor(platform::Color::blackColor());
    view()->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
    if (!_moviePlayer) return;
    // The full-screen style belongs to this screen's whole life: a later change to the inline
    // style is taken as a request to close, in moviePlayerDidChangeControlStyle().
    _moviePlayer->view()->setControlStyle(TFMoviePlayerControlStyleFullscreen);
    _moviePlayer->addToSuperview(view(), view()->bounds());
}

void TFMoviePlayerViewController::viewDidUnload() {
    if (_moviePlayer) _moviePlayer->view()->removeFromSuperview();
}

void TFMoviePlayerViewController::viewWillAppear(bool animated) {
    platform::Application::sharedApplication()->setStatusBarHidden(true, animated);
}

void TFMoviePlayerViewController::viewDidAppear(bool) {
    if (!_moviePlayer) return;
    _moviePlayer->play();
    // The answer has three cases. An episode passes false to the controls, a single video passes
    // true, and no answer leaves the pick control as it was.
    if (auto source = dataSource())
        if (auto series = source->beTVPlayForPlayingItem())
            _moviePlayer->view()->controlsView()->setPickControlState(!*series);
    if (_coverImage) openCurtain();
}

// Covers the controls with two half-width panels of the cover picture and slides them apart. The
// player must exist; viewDidAppear() has checked that. With a frame 800 wide, each panel is 400
// wide: the left centre moves from x 200 to -200 and the right one from 600 to 1000, so both end
// just outside the holder.
void TFMoviePlayerViewController::openCurtain() {
    const platform::Rect frame = _moviePlayer->view()->controlsView()->frame();
    const double w = frame.width(), h = frame.height();
    auto left = platform::ImageView::create({0, 0, w / 2, h});
    left->setImage(_coverImage);
    left->setContentMode(platform::ContentMode::Left);
    // The picture is not scaled to the panel, so without clipping each panel would spill over into
    // the other half.
    left->setClipsToBounds(true);
    auto right = platform::ImageView::create({w / 2, 0, w / 2, h});
    right->setImage(_coverImage);
    right->setContentMode(platform::ContentMode::TopRight);
    right->setClipsToBounds(true);
    auto holder = platform::View::create(frame);
    holder->addSubview(left);
    holder->addSubview(right);
    view()->addSubview(holder);
    // Kept weakly: the view tree and the animation blocks own the holder, so curtainView() turns
    // null by itself once they release it.
    _curtain = holder;
    platform::ViewAnimation::animateWithDuration(
        kCurtainDuration, 0, 0,
        [left, right] {
            left->setCenter({left->center().x - left->frame().width(), left->center().y});
            right->setCenter({right->center().x + right->frame().width(), right->center().y});
        },
        [left, right, holder](bool finished) {
            if (!finished) return;
            left->removeFromSuperview();
            right->removeFromSuperview();
            holder->removeFromSuperview();
        });
}

void TFMoviePlayerViewController::viewWillDisappear(bool animated) {
    // On the way out through dismiss() the player is already gone, and only the status bar is left
    // to restore.
    if (_moviePlayer) _moviePlayer->pause();
    auto app = platform::Application::sharedApplication();
    app->setStatusBarHidden(_statusBarHidden, animated);
    app->setStatusBarStyle(static_cast<platform::StatusBarStyle>(_statusBarStyle), animated);
}

void TFMoviePlayerViewController::willRotateToInterfaceOrientation(platform::InterfaceOrientation to, double) {
    const std::string line = "orientation " + std::to_string(static_cast<int>(to));
    platform::log::write("moviePlayer", platform::log::Level::Debug, line);
}

unsigned TFMoviePlayerViewController::implementedMessages() const {
    // Only these three messages have a bit here. The messages that return bool are not in the mask
    // and give their answer through the return value.
    return TFMoviePlayerDidChangeControlStyle | TFMoviePlayerDidFinishPlayback | TFMoviePlayerDidFailToLoad;
}

void TFMoviePlayerViewController::moviePlayerDidChangeControlStyle(TFMoviePlayer&, int style) {
    if (style == TFMoviePlayerControlStyleInline) dismiss();
}

// Decides what follows a finished video, in this order: close if the data source offers no related
// items, else try the next episode, else show related videos, else close.
void TFMoviePlayerViewController::moviePlayerDidFinishPlaybackOfURL(TFMoviePlayer&, const std::string&) {
    auto source = dataSource();
    if (!source || !source->respondsToRelativeItemsForCurrentItem()) {
        dismiss();
        // The return is essential: dismiss() resets _moviePlayer, which the next lines use.
        return;
    }
    _moviePlayer->view()->setControlsVisible(true);
    // Stops the timer so the controls, which host the related-videos panel, do not fade away while
    // the user is choosing.
    _moviePlayer->view()->stopFadeOutControlsViewTimer();
    if (source->beTVPlayForPlayingItem().value_or(false)) {
        if (auto d = delegate())
            if (d->wannerPlayNextTVPlayItem().value_or(false)) return;
    }
    auto items = source->relativeItemsForCurrentItem();
    if (items.empty()) {
        dismiss();
        return;
    }
    auto self = std::static_pointer_cast<TFMoviePlayerViewController>(shared_from_this());
    // The screen passes itself as the panel's delegate, so a choice comes back through
    // didSelectedForItem() and a replay through rePlay().
    _moviePlayer->view()->controlsView()->setRelativeData(items, std::static_pointer_cast<LMRelativeVideoViewDelegate>(self));
}

void TFMoviePlayerViewController::moviePlayerDidFailToLoadURL(TFMoviePlayer&, const std::string&) { dismiss(); }

bool TFMoviePlayerViewController::moviePlayerDidPickTVPlays() {
    if (auto source = dataSource()) {
        if (auto list = source->pickTVPlayViewForPlayingItem()) {
            // The list takes the frame of the controls and is added last, so it lies over them.
            list->setFrame(_moviePlayer->view()->controlsView()->frame());
            view()->addSubview(list);
        }
    }
    return true;
}

bool TFMoviePlayerViewController::moviePlayerDidClose() {
    dismiss();
    return true;
}

bool TFMoviePlayerViewController::moviePlayerWannerPlayNextItem() {
    // The delegate's answer is not used: the player is told true whether or not another episode
    // starts.
    if (auto d = delegate()) d->wannerPlayNextTVPlayItem();
    return true;
}

bool TFMoviePlayerViewController::moviePlayerWannerPlayPreviousItem() {
    if (auto d = delegate()) d->wannerPlayPreviousTVPlayItem();
    return true;
}

bool TFMoviePlayerViewController::moviePlayerWannerDownload() {
    if (auto d = delegate()) d->downloadPlayingItem();
    return true;
}

void TFMoviePlayerViewController::didSelectedForItem(const std::shared_ptr<LMVideoItem>& item) {
    if (auto d = delegate()) d->wannerPlayVideoItem(item);
}

void TFMoviePlayerViewController::rePlay() {
    // Done before the null test because setRelativeView() makes its own.
    setRelativeView(true, true);
    if (!_moviePlayer) return;
    // Both the initial and the current time go to 0 before play(), so an earlier start position
    // cannot carry over into the replay.
    _moviePlayer->setInitialPlaybackTime(0);
    _moviePlayer->setCurrentPlaybackTime(0);
    _moviePlayer->play();
}

void TFMoviePlayerViewController::dismiss() {
    // Holds the screen while its owner hears of the close.
    auto self = std::static_pointer_cast<TFMoviePlayerViewController>(shared_from_this());
    if (_moviePlayer) _moviePlayer->pause();
    // Released before the delegate is told, so a delegate that asks for moviePlayer() gets null,
    // and a later setURL() or rePlay() no longer starts playback.
    _moviePlayer.reset();
    if (auto d = delegate()) d->finishedPlayingForPlayerViewController(*this);
    // A screen on a navigation stack is popped; one without a navigation controller is dismissed
    // as a presented screen.
    if (auto navigation = navigationController())
        navigation->popViewControllerAnimated(true);
    else
        dismissViewControllerAnimated(true);
}

}  // namespace browser

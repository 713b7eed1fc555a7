/*
 * Stacks the video layer, the controls and a start placeholder, and moves the video between the
 * device, AirPlay and a second screen. User input comes in through taps, the play button and the
 * volume control; it either changes this view directly or goes to the delegate as an action
 * number. screenState derives the current output, and positionViewsForState rebuilds the view
 * order from it, so it has to run after the external window is created or dropped. Showing and
 * hiding the controls goes through setControlsVisible, which also drives the fade-out timer and,
 * in fullscreen, the status bar.
 */
#include "browser/webvideo/player/TFMoviePlayerView.h"

#include "browser/webvideo/player/TFMediaPlayer.h"
#include "browser/webvideo/player/TFMoviePlayerControlView.h"
#include "browser/webvideo/player/TFMoviePlayerPlaceholderView.h"
#include "browser/webvideo/player/TFPlayerLayer.h"
#include "browser/webvideo/player/TFVolumeControl.h"
#include "platform/base/Format.h"
#include "platform/base/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/media/AssetPlayer.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayerAnimation.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ViewAnimation.h"
#include "platform/ui/Window.h"

namespace browser {

using platform::Rect;

// The downcast holds because makeLayer gives this view a TFPlayerLayer as its backing layer; the
// two have to be changed together.
TFPlayerLayer& TFMoviePlayerLayerView::playerLayer() const { return static_cast<TFPlayerLayer&>(layer()); }

std::shared_ptr<platform::Layer> TFMoviePlayerLayerView::makeLayer() { return TFPlayerLayer::create(); }

// Cancels or detaches what could still call back into this view: the pending fade-out, both screen
// observers and the ready-for-display callback. The external window is hidden too, so it doesn't
// stay on the second screen.
TFMoviePlayerView::~TFMoviePlayerView() {
    if (_fadeOutId) platform::RunLoop::main().cancel(_fadeOutId);
    auto center = platform::NotificationCenter::defaultCenter();
    center->removeObserver(_connectToken);
    center->removeObserver(_disconnectToken);
    if (_playerLayerView) _playerLayerView->playerLayer().observeReadyForDisplay({});
    if (_externalWindow) _externalWindow->setHidden(true);
}

void TFMoviePlayerView::initWithFrame(const Rect& frame) {
    platform::View::initWithFrame(frame);
    setClipsToBounds(true);
    setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
    setBackgroundColor(platform::Color::clearColor());

    setControlStyle(TFMoviePlayerControlStyleInline);
    _controlsVisible = false;
    auto app = platform::Application::sharedApplication();
    // Remembers how the status bar looked before the player touched it; setControlStyle restores
    // these values when it goes back to the inline style.
    _statusBarVisible = !app->isStatusBarHidden();
    _statusBarStyle = static_cast<int>(app->statusBarStyle());

    _playerLayerView = TFMoviePlayerLayerView::create(bounds());
    _playerLayerView->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
    // The video starts out transparent and firstFrameReady fades it in, so no empty layer is seen
    // before the first picture. It isn't added to a parent here; positionViewsForState does that
    // below.
    _playerLayerView->setAlpha(0);
    std::weak_ptr<TFMoviePlayerView> weak = std::static_pointer_cast<TFMoviePlayerView>(sharedView());
    _playerLayerView->playerLayer().observeReadyForDisplay([weak](bool ready) {
        if (auto self = weak.lock()) self->firstFrameReady(ready);
    });

    _controlsView = TFMoviePlayerControlView::create(bounds());
    // Alpha 0 matches _controlsVisible being false; setControlsVisible compares against that flag,
    // so the two have to start out in agreement.
    _controlsView->setAlpha(0);
    addSubview(_controlsView);
    _controlsView->volumeControl()->addTarget(
        this,
        [weak](platform::Control&, platform::Event*) {
            if (auto self = weak.lock()) self->volumeControlValueChanged();
        },
        platform::ControlEventValueChanged);

    auto placeholder = TFMoviePlayerPlaceholderView::create(bounds());
    // The placeholder already swaps its button for a spinner by itself; this second target only
    // passes the press on towards the delegate.
    placeholder->addPlayButtonTarget([weak](platform::View* sender) {
        if (auto self = weak.lock()) self->handlePlayButtonPress(sender);
    });
    _placeholderView = placeholder;
    addSubview(_placeholderView);

    addTapPair(*this);
    addTapPair(*_controlsView);

    auto screens = platform::Screen::screens();
    // The first entry is the device's own screen, so a second one means that an external display
    // was connected before this view existed and no connect notification will come for it.
    if (screens.size() > 1) setupExternalWindowForScreen(screens[1]);
    // Gives the video layer view its first parent, either this view or the external window set up
    // just above.
    positionViewsForState(screenState());

    auto center = platform::NotificationCenter::defaultCenter();
    _connectToken = center->addObserver(platform::ScreenDidConnectNotification, nullptr,
                                        [weak](const platform::Notification& note) {
                                            if (auto self = weak.lock())
                                                self->externalScreenDidConnect(note.objectAs<platform::Screen>());
                                        });
    _disconnectToken = center->addObserver(platform::ScreenDidDisconnectNotification, nullptr,
                                           [weak](const platform::Notification&) {
                                               if (auto self = weak.lock()) self->externalScreenDidDisconnect();
                                           });
}

// Adds a double tap, which changes the video gravity, and a single tap, which toggles the
// controls. This view becomes the delegate of both, so gestureRecognizerShouldReceiveTouch can
// turn touches away.
void TFMoviePlayerView::addTapPair(platform::View& target) {
    std::weak_ptr<TFMoviePlayerView> weak = std::static_pointer_cast<TFMoviePlayerView>(sharedView());
    auto doubleTap = platform::TapGestureRecognizer::create([weak](platform::GestureRecognizer& r) {
        if (auto self = weak.lock()) self->handleDoubleTap(r);
    });
    doubleTap->setNumberOfTapsRequired(2);
    doubleTap->setDelegate(weak);
    target.addGestureRecognizer(doubleTap);
    auto singleTap = platform::TapGestureRecognizer::create([weak](platform::GestureRecognizer& r) {
        if (auto self = weak.lock()) self->handleSingleTap(r);
    });
    // The single tap waits until the double tap has failed; otherwise the first tap of a double
    // tap would already toggle the controls.
    singleTap->requireGestureRecognizerToFail(doubleTap);
    singleTap->setDelegate(weak);
    target.addGestureRecognizer(singleTap);
}

TFPlayerLayer& TFMoviePlayerView::playerLayer() const { return _playerLayerView->playerLayer(); }

// The controls get the same delegate, so their actions reach it directly and not by way of this
// view.
void TFMoviePlayerView::setDelegate(std::weak_ptr<TFMoviePlayerControlActionDelegate> delegate) {
    _delegate = delegate;
    if (_controlsView) _controlsView->setDelegate(delegate);
}

void TFMoviePlayerView::firstFrameReady(bool ready) {
    auto& layer = _playerLayerView->layer();
    // Only the first ready signal starts the fade: the opacity is 1 afterwards, so later signals
    // end here, as does a signal that the layer is not ready.
    if (!ready || layer.opacity() != 0) return;
    auto fade = platform::BasicAnimation::animationWithKeyPath("opacity");
    fade->fromValue = 0.0;
    fade->toValue = 1.0;
    fade->setDuration(kAnimationDuration);
    fade->setRemovedOnCompletion(false);
    fade->setFillMode(platform::FillMode::Forwards);
    layer.addAnimation(fade, "opacity");
    // The animation only changes what is drawn. The layer's own value has to be set as well, since
    // the test at the top of this method reads it.
    layer.setOpacity(1);
}

void TFMoviePlayerView::setControlsVisible(bool visible, bool animated) {
    // Done before the early return, so a repeated call with true still lifts the controls above
    // views added in the meantime.
    if (visible) bringSubviewToFront(_controlsView.get());
    if (visible == _controlsVisible) return;
    // The flag changes before the delegate is told, so a delegate that calls back with the same
    // value returns at once instead of recursing.
    _controlsVisible = visible;
    if (auto d = delegate())
        d->moviePlayerControlDidPerformAction(_controlsView.get(), visible ? TFMoviePlayerControlActionWillShowControls
                                                                           : TFMoviePlayerControlActionWillHideControls);
    // A timer left from before could fire in the middle of the animation; the completion below
    // starts a fresh one.
    stopFadeOutControlsViewTimer();
    std::weak_ptr<TFMoviePlayerView> weak = std::static_pointer_cast<TFMoviePlayerView>(sharedView());
    auto controls = _controlsView;
    platform::ViewAnimation::animateWithDuration(
        animated ? kAnimationDuration : 0, 0, 0, [controls, visible] { controls->setAlpha(visible ? 1 : 0); },
        [weak, visible](bool) {
            auto self = weak.lock();
            if (!self) return;
            // This runs after hiding as well. The timer then finds the controls already hidden,
            // and setControlsVisible returns without telling the delegate anything.
            self->restartFadeOutControlsViewTimer();
            if (auto d = self->delegate())
                d->moviePlayerControlDidPerformAction(self->_controlsView.get(),
                                                      visible ? TFMoviePlayerControlActionDidShowControls
                                                              : TFMoviePlayerControlActionDidHideControls);
        });
    // In fullscreen the status bar comes and goes with the controls; in the inline style it is
    // left alone.
    if (controlStyle() == TFMoviePlayerControlStyleFullscreen)
        platform::Application::sharedApplication()->setStatusBarHidden(!visible, true);
}

int TFMoviePlayerView::controlStyle() const {
    return _controlsView ? _controlsView->controlStyle() : TFMoviePlayerControlStyleInline;
}

void TFMoviePlayerView::setControlStyle(int style) {
    if (_controlsView && style != _controlsView->controlStyle()) {
        _controlsView->setControlStyle(style);
        auto player = playerLayer().player();
        // A missing player or a rate of 0 counts as paused.
        _controlsView->updateButtonsWithPlaybackStatus(player && player->rate() > 0);
        auto app = platform::Application::sharedApplication();
        if (style == TFMoviePlayerControlStyleFullscreen) {
            const bool pad = platform::Device::currentDevice()->userInterfaceIdiom() == platform::UserInterfaceIdiom::Pad;
            app->setStatusBarStyle(pad ? platform::StatusBarStyle::BlackOpaque : platform::StatusBarStyle::BlackTranslucent,
                                   true);
            app->setStatusBarHidden(true, true);
        } else {
            // Goes back to the style and visibility recorded in initWithFrame, not to whatever was
            // set just before fullscreen.
            app->setStatusBarStyle(static_cast<platform::StatusBarStyle>(_statusBarStyle), true);
            app->setStatusBarHidden(!_statusBarVisible, true);
        }
    }
    // Runs even when the style is unchanged, so each call made once the controls exist leaves them
    // hidden, without animation.
    if (_controlsView) setControlsVisible(false, false);
}

void TFMoviePlayerView::showPlaceholderViewAnimated(bool animated) {
    // setPlaceholderView accepts any view, so the reset applies only if the current one is of the
    // built-in type.
    if (auto placeholder = std::dynamic_pointer_cast<TFMoviePlayerPlaceholderView>(_placeholderView))
        placeholder->resetToInitialState();
    if (!_placeholderView) return;
    if (animated) {
        // The alpha has to be 0 before the view is added, or it would flash at full strength
        // before fading in.
        _placeholderView->setAlpha(0);
        addSubview(_placeholderView);
        auto placeholder = _placeholderView;
        platform::ViewAnimation::animateWithDuration(kAnimationDuration, [placeholder] { placeholder->setAlpha(1); });
    } else {
        _placeholderView->setAlpha(1);
        addSubview(_placeholderView);
    }
}

// The background turns black even if there is no placeholder, so the areas beside the picture are
// no longer transparent once the video shows. In the animated case the placeholder remains a
// subview until the fade ends, although placeholderShown already reports false because its alpha
// is 0.
void TFMoviePlayerView::hidePlaceholderViewAnimated(bool animated) {
    setBackgroundColor(platform::Color::blackColor());
    if (!_placeholderView) return;
    auto placeholder = _placeholderView;
    if (animated) {
        platform::ViewAnimation::animateWithDuration(
            kAnimationDuration, 0, 0, [placeholder] { placeholder->setAlpha(0); },
            [placeholder](bool) {
                // A placeholder shown again in the meantime stays.
                if (placeholder->alpha() == 0) placeholder->removeFromSuperview();
            });
    } else {
        placeholder->removeFromSuperview();
    }
}

// Replaces the placeholder and shows the new one at once, filling this view. Null removes the old
// one and leaves none, which the show and hide methods accept.
void TFMoviePlayerView::setPlaceholderView(const std::shared_ptr<platform::View>& view) {
    if (view == _placeholderView) return;
    if (_placeholderView) _placeholderView->removeFromSuperview();
    _placeholderView = view;
    if (!view) return;
    view->setFrame(bounds());
    view->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
    addSubview(view);
}

void TFMoviePlayerView::updateWithCurrentTime(double time, double duration) {
    // A stream whose length isn't known yet can report NaN; the scrubber then keeps its last
    // position.
    if (std::isnan(time) || std::isnan(duration)) return;
    _controlsView->updateScrubberWithCurrentTime(time, duration);
}

void TFMoviePlayerView::updateWithPlaybackStatus(bool playing) {
    _controlsView->updateButtonsWithPlaybackStatus(playing);
    // Only records whether the controls may fade out; it starts no timer. fadeOutControls reads
    // the flag when a timer fires, so pausing while one is pending keeps the controls on screen.
    _shouldHideControls = playing;
}

void TFMoviePlayerView::setVideoTitle(const std::string& title) { _controlsView->setTitle(title); }

// An id of 0 means that no timer is pending, so this can be called at any time.
void TFMoviePlayerView::stopFadeOutControlsViewTimer() {
    if (_fadeOutId) platform::RunLoop::main().cancel(_fadeOutId);
    _fadeOutId = 0;
}

void TFMoviePlayerView::restartFadeOutControlsViewTimer() {
    // Cancelling first keeps at most one fade-out pending, and each restart grants the full delay
    // again.
    stopFadeOutControlsViewTimer();
    std::weak_ptr<TFMoviePlayerView> weak = std::static_pointer_cast<TFMoviePlayerView>(sharedView());
    _fadeOutId = platform::RunLoop::main().postAfter(kFadeOutDelay, [weak] {
        if (auto self = weak.lock()) {
            // The timer has fired, so its id is cleared before anything else runs; otherwise a
            // later stop would cancel an id that is no longer in use.
            self->_fadeOutId = 0;
            self->fadeOutControls();
        }
    });
}

void TFMoviePlayerView::fadeOutControls() {
    // While paused, or while the video plays on another screen, the controls stay. Nothing is
    // scheduled again here; the next timer comes from setControlsVisible or from a volume change.
    if (_shouldHideControls && screenState() == TFMoviePlayerScreenStateDevice) setControlsVisible(false, true);
}

// Steps through aspect, aspect fill, resize and back to aspect; an unknown value also leads to
// aspect. It does nothing while the placeholder covers the video.
void TFMoviePlayerView::changeVideoGravity() {
    if (placeholderShown()) return;
    auto& layer = playerLayer();
    const std::string& g = layer.videoGravity();
    if (g == platform::AVLayerVideoGravityResizeAspect)
        layer.setVideoGravity(platform::AVLayerVideoGravityResizeAspectFill);
    else if (g == platform::AVLayerVideoGravityResizeAspectFill)
        layer.setVideoGravity(platform::AVLayerVideoGravityResize);
    else
        layer.setVideoGravity(platform::AVLayerVideoGravityResizeAspect);
    layer.setBounds(layer.bounds());
}

void TFMoviePlayerView::toggleVideoScreenLock() {
    if (placeholderShown()) return;
    setControlsVisible(!_controlsVisible, true);
    // Each view's hidden flag is inverted on its own, so views that start out in opposite states
    // swap. A second call undoes the first as long as nothing else changes the flags in between.
    for (platform::View* v : {static_cast<platform::View*>(_controlsView->bigLockControl().get()),
                              _controlsView->topControlsView().get(), static_cast<platform::View*>(_controlsView->bottomControlsView().get()),
                              static_cast<platform::View*>(_controlsView->bottomUpView().get()),
                              static_cast<platform::View*>(_controlsView->bottomDownView().get()),
                              static_cast<platform::View*>(_controlsView->volumeControl().get())})
        v->setHidden(!v->isHidden());
}

// Being a subview isn't enough: during an animated hide the placeholder is still attached, but its
// alpha is already 0 and it no longer counts as shown.
bool TFMoviePlayerView::placeholderShown() const {
    return _placeholderView && _placeholderView->superview().get() == this && _placeholderView->alpha() != 0;
}

int TFMoviePlayerView::screenState() const {
    // An external window takes precedence over AirPlay, so with both present the video is placed
    // in the window.
    if (_externalWindow) return TFMoviePlayerScreenStateExternal;
    if (isAirPlayVideoActive()) return TFMoviePlayerScreenStateAirPlay;
    return TFMoviePlayerScreenStateDevice;
}

void TFMoviePlayerView::positionViewsForState(int state) {
    // Only a placeholder that is attached to this view can serve as the reference for inserting
    // below it; otherwise new views are simply added on top and the controls are raised at the
    // end.
    const platform::View* placeholder = _placeholderView && _placeholderView->superview().get() == this
                                            ? _placeholderView.get()
                                            : nullptr;
    auto insertBelowPlaceholder = [&](const std::shared_ptr<platform::View>& v) {
        if (placeholder)
            insertSubviewBelow(v, placeholder);
        else
            addSubview(v);
    };
    if (state == TFMoviePlayerScreenStateExternal && _externalWindow) {
        _playerLayerView->setFrame(_externalWindow->bounds());
        _externalWindow->addSubview(_playerLayerView);
        insertBelowPlaceholder(externalScreenPlaceholder());
    } else {
        _playerLayerView->setFrame(bounds());
        insertBelowPlaceholder(_playerLayerView);
        if (state == TFMoviePlayerScreenStateAirPlay) {
            // Inserted after the video and directly below the same placeholder, so it ends up
            // above the video and covers it.
            insertBelowPlaceholder(externalScreenPlaceholder());
        } else if (_externalScreenPlaceholder) {
            _externalScreenPlaceholder->removeFromSuperview();
            _externalScreenPlaceholder.reset();
        }
    }
    if (_videoOverlaySuperview) {
        _videoOverlaySuperview->setFrame(_playerLayerView->frame());
        auto parent = _playerLayerView->superview();
        if (parent) {
            if (state != TFMoviePlayerScreenStateDevice && _externalScreenPlaceholder &&
                _externalScreenPlaceholder->superview() == parent)
                parent->insertSubviewAbove(_videoOverlaySuperview, _externalScreenPlaceholder.get());
            else
                parent->insertSubviewAbove(_videoOverlaySuperview, _playerLayerView.get());
        }
    }
    bringSubviewToFront(_controlsView.get());
    // Raised after the controls, so an attached start placeholder covers them too.
    if (_placeholderView && _placeholderView->superview().get() == this) bringSubviewToFront(_placeholderView.get());
}

void TFMoviePlayerView::updateViewsForCurrentScreenState() {
    positionViewsForState(screenState());
    // The controls vanish at once while the views change places and fade back in after a delay.
    // With a start placeholder attached they stay hidden.
    setControlsVisible(false, false);
    if (_placeholderView && _placeholderView->superview().get() == this) return;
    std::weak_ptr<TFMoviePlayerView> weak = std::static_pointer_cast<TFMoviePlayerView>(sharedView());
    platform::RunLoop::main().postAfter(kControlsReturnDelay, [weak] {
        if (auto self = weak.lock()) self->setControlsVisible(true, true);
    });
}

// A screen creates and shows a window on it; null takes the current window down, and without a
// window does nothing.
void TFMoviePlayerView::setupExternalWindowForScreen(const std::shared_ptr<platform::Screen>& screen) {
    if (screen) {
        // The window stands on the second screen; it is shown without taking the key state from the
        // device's window, whose touches keep driving the controls.
        _externalWindow = platform::Window::create(screen->applicationFrame());
        _externalWindow->setClipsToBounds(true);
        _externalWindow->setHidden(false);
    } else if (_externalWindow) {
        _externalWindow->removeFromSuperview();
        _externalWindow->setHidden(true);
        _externalWindow.reset();
    }
}

void TFMoviePlayerView::externalScreenDidConnect(const std::shared_ptr<platform::Screen>& screen) {
    setupExternalWindowForScreen(screen);
    positionViewsForState(screenState());
}

void TFMoviePlayerView::externalScreenDidDisconnect() {
    // The window has to be gone before the views are placed: screenState reports the external
    // state as long as it exists, and the video would not return to this view.
    setupExternalWindowForScreen(nullptr);
    positionViewsForState(screenState());
}

std::shared_ptr<platform::View> TFMoviePlayerView::externalScreenPlaceholder() {
    if (_externalScreenPlaceholder) return _externalScreenPlaceholder;
    const bool pad = platform::Device::currentDevice()->userInterfaceIdiom() == platform::UserInterfaceIdiom::Pad;
    auto background = platform::ImageView::create(bounds());
    background->setImage(platform::Image::imageNamed("TFMoviePlayer.bundle/playerBackground"));
    background->setUserInteractionEnabled(true);
    background->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
    const double boxHeight = pad ? 280 : 140;
    auto box = platform::View::create({(bounds().width() - 320) / 2, (bounds().height() - boxHeight) / 2, 320, boxHeight});
    box->setAutoresizingMask(platform::FlexibleLeftMargin | platform::FlexibleRightMargin | platform::FlexibleTopMargin |
                             platform::FlexibleBottomMargin);
    auto symbol = platform::ImageView::withImage(platform::Image::imageNamed(
        pad ? "TFMoviePlayer.bundle/wildcatNoContentVideos@2x" : "TFMoviePlayer.bundle/wildcatNoContentVideos"));
    platform::Rect s = symbol->frame();
    symbol->setFrame({(320 - s.width()) / 2, 0, s.width(), s.height()});
    box->addSubview(symbol);
    const std::string kind = isAirPlayVideoActive() ? "AirPlay" : "VGA";
    // The title is centred in the box: 29 + 262 + 29 = 320. For a symbol 60 high on a phone it
    // starts at y 60 + 5 = 65, and the detail line below starts at 65 + 20 = 85.
    auto title = platform::Label::create({29, s.height() + (pad ? 15 : 5), 262, 30});
    title->setFont(platform::Font::systemFontOfSize(pad ? 26 : 20));
    title->setTextAlignment(platform::TextAlignment::Center);
    title->setTextColor(platform::Color::darkGrayColor());
    title->setBackgroundColor(platform::Color::clearColor());
    title->setText(kind);
    box->addSubview(title);
    auto detail = platform::Label::create({0, title->frame().maxY() + (pad ? 35 : 20) - 30, 320, 30});
    detail->setFrame({0, title->frame().origin.y + (pad ? 35 : 20), 320, 30});
    detail->setFont(platform::Font::systemFontOfSize(pad ? 14 : 10));
    detail->setTextAlignment(platform::TextAlignment::Center);
    detail->setTextColor(platform::Color::lightGrayColor());
    detail->setBackgroundColor(platform::Color::clearColor());
    detail->setText(platform::stringWithFormat("Dieses Video wird über %@ wiedergegeben.", kind));
    box->addSubview(detail);
    background->addSubview(box);
    _externalScreenPlaceholder = background;
    return _externalScreenPlaceholder;
}

// The container for overlays is created with the first one and shared by later ones, so
// positionViewsForState has a single view to move. If the video has no parent yet, the container
// stays detached until that method places it.
void TFMoviePlayerView::addVideoOverlayView(const std::shared_ptr<platform::View>& view) {
    if (!view) return;
    if (!_videoOverlaySuperview) {
        auto parent = _playerLayerView->superview();
        _videoOverlaySuperview = platform::View::create(parent ? parent->bounds() : bounds());
        _videoOverlaySuperview->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
        if (parent) parent->insertSubviewAbove(_videoOverlaySuperview, _playerLayerView.get());
    }
    _videoOverlaySuperview->addSubview(view);
}

// Only hides controls and never shows them again; a type other than 1, 2 or 3 changes nothing.
void TFMoviePlayerView::setControlsVisibleForVideoType(int type) {
    if (type == 3) {
        _controlsView->pickControl()->setHidden(true);
    } else if (type == 1 || type == 2) {
        // There is no sources control in these controls; the pick and download controls hide.
        _controlsView->pickControl()->setHidden(true);
        _controlsView->downloadControl()->setHidden(true);
    }
}

// The lower edge of the top bar within the controls, so a gap above the bar is included.
double TFMoviePlayerView::topControlsViewHeight() const { return _controlsView->topControlsView()->frame().maxY(); }

double TFMoviePlayerView::bottomControlsViewHeight() const {
    const double h = _controlsView->frame().height();
    const platform::Rect bar = _controlsView->bottomControlsView()->frame();
    // Takes the distance from the bar's top to the lower edge and adds twice the gap below the
    // bar: with a height of 320 and a bar from 270 to 310, that is 50 + 2 * 10 = 70.
    return h - bar.minY() + 2 * (h - bar.maxY());
}

void TFMoviePlayerView::handleSingleTap(platform::GestureRecognizer& recognizer) {
    platform::log::write("moviePlayer", platform::log::Level::Debug, "handleSingleTap1");
    if (recognizer.state() != platform::GestureRecognizerState::Ended) return;
    platform::log::write("moviePlayer", platform::log::Level::Debug, "handleSingleTap2");
    // Toggles from the flag and not from the alpha, so a tap during a fade reverses its direction.
    setControlsVisible(!_controlsVisible, true);
}

void TFMoviePlayerView::handleDoubleTap(platform::GestureRecognizer& recognizer) {
    if (recognizer.state() == platform::GestureRecognizerState::Ended) changeVideoGravity();
}

void TFMoviePlayerView::handlePlayButtonPress(platform::View* sender) {
    if (auto d = delegate()) d->moviePlayerControlDidPerformAction(sender, TFMoviePlayerControlActionStartToPlay);
}

// Each change grants the full delay again, so the controls don't fade out while the volume is
// being adjusted.
void TFMoviePlayerView::volumeControlValueChanged() { restartFadeOutControlsViewTimer(); }

// Decides whether the tap recognizers see a touch. Touches on the top or bottom bar or on the play
// button are refused, so that pressing a control doesn't also toggle the controls or change the
// gravity.
bool TFMoviePlayerView::gestureRecognizerShouldReceiveTouch(platform::GestureRecognizer&, platform::Touch& touch) {
    // With the controls hidden and no placeholder shown there is nothing to press, so a tap
    // anywhere counts, even where the bars would be.
    if (!_controlsVisible && !placeholderShown()) return true;
    auto inside = [&touch](const std::shared_ptr<platform::View>& v) {
        // The touch is converted to the view's own coordinates before it is compared with its
        // bounds; a view that is null or in no window never matches.
        return v && v->window() && v->bounds().containsPoint(touch.locationInView(v.get()));
    };
    if (inside(_controlsView->topControlsView()) || inside(_controlsView->bottomControlsView())) return false;
    if (auto placeholder = std::dynamic_pointer_cast<TFMoviePlayerPlaceholderView>(_placeholderView))
        if (placeholder->superview() && inside(placeholder->playButton())) return false;
    return true;
}

// A null parent means that this view is being removed; playback is paused so it doesn't go on
// without a visible player. Moving to another parent doesn't pause it.
void TFMoviePlayerView::willMoveToSuperview(platform::View* newSuperview) {
    platform::View::willMoveToSuperview(newSuperview);
    if (!newSuperview)
        if (auto player = playerLayer().player()) player->pause();
}

// Covers the case where an ancestor is taken off the window: this view keeps its parent then, so
// willMoveToSuperview isn't called for it.
void TFMoviePlayerView::willMoveToWindow(platform::Window* newWindow) {
    platform::View::willMoveToWindow(newWindow);
    if (!newWindow)
        if (auto player = playerLayer().player()) player->pause();
}

}  // namespace browser

/*
 * Declares the on-screen half of the player: one view owns the picture view, the controls, the
 * placeholder and the window used for a second screen, and reports to a delegate it does not own.
 * Playback news comes in through the update methods, while taps, play-button presses and volume
 * changes come in through the handlers. The picture itself is drawn by a TFPlayerLayer, which the
 * small layer view below supplies as its backing layer. Visibility of the controls and the pending
 * fade-out are kept as plain state here, so callers can ask about them without touching the
 * subviews.
 */
#pragma once
// The movie player's view: from back to front the picture, an optional overlay container, the controls and
// the placeholder. It shows and hides the controls (tap; fade-out 5 s after the last activity while
// playing on the device), fades the picture in on its first frame, switches the picture fit on a double
// tap, locks the screen, and moves the picture to a second screen.
#include <cstdint>
#include <memory>
#include <string>

#include "browser/webvideo/player/TFMoviePlayerTypes.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/View.h"

namespace platform {
class Screen;
class Window;
class TapGestureRecognizer;
}  // namespace platform

namespace browser {

// Forward declarations are enough because this header names these types only through shared
// pointers and references. Code that calls into the controls or the layer has to include their own
// headers, as the view controller does for the controls.
class TFMoviePlayerControlView;
class TFPlayerLayer;

// A view whose backing layer is the player layer.
class TFMoviePlayerLayerView : public platform::View {
public:
    static std::shared_ptr<TFMoviePlayerLayerView> create(const platform::Rect& frame) {
        return make<TFMoviePlayerLayerView>(frame);
    }
    // Returns a reference, so a caller gets no null to test for. This relies on makeLayer()
    // supplying a TFPlayerLayer.
    TFPlayerLayer& playerLayer() const;

protected:
    // The override point that decides the class of the backing layer. It has to stay in step with
    // playerLayer(), which hands that layer out as a TFPlayerLayer.
    std::shared_ptr<platform::Layer> makeLayer() override;
};

class TFMoviePlayerView : public platform::View, public platform::GestureRecognizerDelegate {
public:
    // Times in this class are in seconds.
    static constexpr double kAnimationDuration = 0.33;
    static constexpr double kFadeOutDelay = 5.0;
    static constexpr double kControlsReturnDelay = 1.0;

    static std::shared_ptr<TFMoviePlayerView> create(const platform::Rect& frame) {
        return make<TFMoviePlayerView>(frame);
    }
    ~TFMoviePlayerView() override;
    void initWithFrame(const platform::Rect& frame) override;

    // The delegate is held weakly, so this is null once its owner has let it go. Test the result
    // before each use, and keep the returned pointer for the length of the call.
    std::shared_ptr<TFMoviePlayerControlActionDelegate> delegate() const { return _delegate.lock(); }
    void setDelegate(std::weak_ptr<TFMoviePlayerControlActionDelegate> delegate);
    // The short form changes the controls at once, without animation. The view controller uses it
    // when a video ends, just before it stops the fade-out timer.
    void setControlsVisible(bool visible) { setControlsVisible(visible, false); }
    void setControlsVisible(bool visible, bool animated);
    bool controlsVisible() const { return _controlsVisible; }
    int controlStyle() const;
    void setControlStyle(int style);
    void showPlaceholderViewAnimated(bool animated);
    void hidePlaceholderViewAnimated(bool animated);
    std::shared_ptr<platform::View> placeholderView() const { return _placeholderView; }
    void setPlaceholderView(const std::shared_ptr<platform::View>& view);
    void updateWithCurrentTime(double time, double duration);
    void updateWithPlaybackStatus(bool playing);
    void setVideoTitle(const std::string& title);
    void stopFadeOutControlsViewTimer();
    void restartFadeOutControlsViewTimer();
    void fadeOutControls();
    void changeVideoGravity();
    void toggleVideoScreenLock();
    void updateViewsForCurrentScreenState();
    void positionViewsForState(int state);
    void setupExternalWindowForScreen(const std::shared_ptr<platform::Screen>& screen);
    void externalScreenDidConnect(const std::shared_ptr<platform::Screen>& screen);
    void externalScreenDidDisconnect();
    // A constant answer: this view reports no active AirPlay video in any state.
    bool isAirPlayVideoActive() const { return false; }
    int screenState() const;
    // The placeholder is in the view and not fully transparent (no video shown yet).
    bool placeholderShown() const;
    void addVideoOverlayView(const std::shared_ptr<platform::View>& view);
    void setControlsVisibleForVideoType(int type);
    double topControlsViewHeight() const;
    double bottomControlsViewHeight() const;

    void handleSingleTap(platform::GestureRecognizer& recognizer);
    void handleDoubleTap(platform::GestureRecognizer& recognizer);
    void handlePlayButtonPress(platform::View* sender);
    void volumeControlValueChanged();

    TFPlayerLayer& playerLayer() const;
    const std::shared_ptr<TFMoviePlayerControlView>& controlsView() const { return _controlsView; }
    const std::shared_ptr<TFMoviePlayerLayerView>& playerLayerView() const { return _playerLayerView; }
    const std::shared_ptr<platform::Window>& externalWindow() const { return _externalWindow; }
    std::shared_ptr<platform::View> externalScreenPlaceholder();
    // Looks only at the stored pointer, so asking does not go through externalScreenPlaceholder().
    bool hasExternalScreenPlaceholder() const { return _externalScreenPlaceholder != nullptr; }
    std::shared_ptr<platform::View> videoOverlaySuperview() const { return _videoOverlaySuperview; }
    bool shouldHideControls() const { return _shouldHideControls; }
    // Zero is reserved for "no fade-out scheduled", so any other id counts as pending. Code that
    // cancels or completes a fade-out must put the id back to 0 for this answer to stay true.
    bool isFadeOutPending() const { return _fadeOutId != 0; }

    // A false answer keeps the recognizer from seeing the touch, which is how a view can leave
    // touches on its own buttons to those buttons.
    bool gestureRecognizerShouldReceiveTouch(platform::GestureRecognizer&, platform::Touch& touch) override;
    void willMoveToSuperview(platform::View* newSuperview) override;
    void willMoveToWindow(platform::Window* newWindow) override;

private:
    void firstFrameReady(bool ready);
    void addTapPair(platform::View& target);

    bool _statusBarVisible = true;
    int _statusBarStyle = 0;
    bool _shouldHideControls = false;
    std::shared_ptr<platform::View> _placeholderView;
    std::shared_ptr<platform::Window> _externalWindow;
    // Starts false, so controlsVisible() answers false until something sets it. It is separate
    // state, not read back from the alpha or hidden flag of the controls view.
    bool _controlsVisible = false;
    std::shared_ptr<TFMoviePlayerControlView> _controlsView;
    std::shared_ptr<TFMoviePlayerLayerView> _playerLayerView;
    std::shared_ptr<platform::View> _videoOverlaySuperview;
    // Weak on purpose of ownership: the screen holds the player strongly and is also the player's
    // delegate, so strong links back up this chain could form a cycle that is never freed.
    std::weak_ptr<TFMoviePlayerControlActionDelegate> _delegate;
    std::shared_ptr<platform::View> _externalScreenPlaceholder;
    // Id of the scheduled fade-out; 0 means none is waiting.
    std::uint64_t _fadeOutId = 0;
    platform::NotificationCenter::Token _connectToken{};
    platform::NotificationCenter::Token _disconnectToken{};
};

}  // namespace browser

/*
 * Keeps the player's buttons, labels, bars and scrubber as shared objects, with the style they are
 * shown in, for a layout object to move. Values to show come in through the set and update
 * methods; gestures go out as action numbers to a delegate held weakly. A layout copies the
 * control pointers from the accessors, so the controls must exist before it adopts this view. From
 * then on it reads the style, the bounds and the hidden flags back to work out the frames.
 */
#pragma once
// The overlay of controls over the movie player's picture: it builds every control once, turns each user
// gesture on a control into one action sent to its delegate (the player), shows the time and play state it
// is told, and leaves every frame to its layout object.
#include <memory>
#include <string>
#include <vector>

#include "browser/webvideo/player/TFMoviePlayerTypes.h"
#include "platform/ui/View.h"

namespace platform {
class Button;
class Image;
class ImageView;
class Label;
}  // namespace platform

namespace browser {

// Declarations are enough because only pointers to these types are used here. Code that calls a
// control's methods must include that control's header, as the layout's .cpp does.
class TFScrubber;
class TFVolumeControl;
class TFMoviePlayerLayout;
class LMRelativeVideoView;
class LMRelativeVideoViewDelegate;
class LMVideoItem;

// "0:00" below 0; "%d:%02d" under an hour, else "%d:%02d:%02d" (whole seconds, truncated).
std::string TFFormattedTime(double seconds);
// The time text of the whole seconds from `time` to `duration` ("0:00" past the end).
std::string TFFormattedRemainingTime(double time, double duration);

class TFMoviePlayerControlView : public platform::View {
public:
    static std::shared_ptr<TFMoviePlayerControlView> create(const platform::Rect& frame) {
        return make<TFMoviePlayerControlView>(frame);
    }
    void initWithFrame(const platform::Rect& frame) override;

    // The view owns the layout, while the layout refers back to this view and to the player only
    // weakly, so these links form no ownership cycle. The layout's placing steps dereference the
    // controls directly, so it must have adopted a controls view before a layout pass runs.
    void setLayout(const std::shared_ptr<TFMoviePlayerLayout>& layout);
    const std::shared_ptr<TFMoviePlayerLayout>& layout() const { return _layout; }
    int controlStyle() const { return _controlStyle; }
    void setControlStyle(int style);
    // Empty once the delegate is gone, since this view does not keep it alive; test the result
    // before use.
    std::shared_ptr<TFMoviePlayerControlActionDelegate> delegate() const { return _delegate.lock(); }
    void setDelegate(std::weak_ptr<TFMoviePlayerControlActionDelegate> delegate) { _delegate = std::move(delegate); }
    int scrubbingTimeDisplay() const { return _scrubbingTimeDisplay; }
    void setScrubbingTimeDisplay(int display);
    double playableDuration() const;
    void setPlayableDuration(double seconds);
    void updateScrubberWithCurrentTime(double time, double duration);
    void updateButtonsWithPlaybackStatus(bool playing);
    // The full-screen layout fits the title label to its text and centres it, so a text of another
    // length gets its proper frame only in the next layout pass.
    void setTitle(const std::string& title);
    void setSourceImage(const std::shared_ptr<platform::Image>& image);
    void setRelativeData(const std::vector<std::shared_ptr<LMVideoItem>>& items,
                         std::weak_ptr<LMRelativeVideoViewDelegate> delegate);
    // The full-screen layout gives this panel a frame only while it is not hidden, so after being
    // shown it needs a layout pass to fit the current bounds.
    void setRelativeView(bool hidden, bool animated);
    // In full screen the title must start after the pick button when that shows, otherwise after
    // the back button, so a change here can also move the title at the next layout pass.
    void setPickControlState(bool hidden);
    void setStateForCurrentIndex(long index, long count);

    // Laid out again each time it becomes visible.
    void setAlpha(double alpha);
    void layoutSubviews() override;
    bool pointInside(platform::Point p, platform::Event* event) const override;

    const std::shared_ptr<platform::Button>& playPauseControl() const { return _playPauseControl; }
    const std::shared_ptr<platform::Button>& downloadControl() const { return _downloadControl; }
    const std::shared_ptr<TFScrubber>& scrubberControl() const { return _scrubberControl; }
    const std::shared_ptr<LMRelativeVideoView>& relativeVideoView() const { return _relativeVideoView; }
    const std::shared_ptr<platform::Button>& scaleControl() const { return _scaleControl; }
    const std::shared_ptr<platform::Button>& rewindControl() const { return _rewindControl; }
    const std::shared_ptr<platform::Label>& titleLabel() const { return _titleLabel; }
    const std::shared_ptr<platform::Button>& forwardControl() const { return _forwardControl; }
    const std::shared_ptr<platform::Label>& currentTimeLabel() const { return _currentTimeLabel; }
    const std::shared_ptr<platform::Button>& backControl() const { return _backControl; }
    const std::shared_ptr<platform::View>& topControlsView() const { return _topControlsView; }
    const std::shared_ptr<platform::Button>& pickControl() const { return _pickControl; }
    const std::shared_ptr<platform::ImageView>& bottomDownView() const { return _bottomDownView; }
    const std::shared_ptr<platform::ImageView>& bottomUpView() const { return _bottomUpView; }
    const std::shared_ptr<platform::ImageView>& bottomControlsView() const { return _bottomControlsView; }
    const std::shared_ptr<platform::Label>& remainingTimeLabel() const { return _remainingTimeLabel; }
    const std::shared_ptr<platform::Button>& bigLockControl() const { return _bigLockControl; }
    const std::shared_ptr<platform::Button>& captureControl() const { return _captureControl; }
    const std::shared_ptr<platform::View>& topControlsContainerView() const { return _topControlsContainerView; }
    const std::shared_ptr<TFVolumeControl>& volumeControl() const { return _volumeControl; }
    const std::shared_ptr<platform::Button>& lockControl() const { return _lockControl; }

private:
    void buildTopBar();
    void buildBottomBar();
    void send(platform::View* sender, int action);
    void scrubberValueChanged();

    std::shared_ptr<platform::Button> _playPauseControl;
    std::shared_ptr<platform::Button> _downloadControl;
    std::weak_ptr<TFMoviePlayerControlActionDelegate> _delegate;
    std::shared_ptr<TFScrubber> _scrubberControl;
    std::shared_ptr<LMRelativeVideoView> _relativeVideoView;
    std::shared_ptr<platform::Button> _scaleControl;
    int _controlStyle = TFMoviePlayerControlStyleInline;
    std::shared_ptr<platform::Button> _rewindControl;
    std::shared_ptr<platform::Label> _titleLabel;
    int _scrubbingTimeDisplay = TFMoviePlayerControlScrubbingTimeDisplayPopup;
    std::shared_ptr<platform::Button> _forwardControl;
    std::shared_ptr<TFMoviePlayerLayout> _layout;
    std::shared_ptr<platform::Label> _currentTimeLabel;
    std::shared_ptr<platform::Button> _backControl;
    std::shared_ptr<platform::View> _topControlsView;
    std::shared_ptr<platform::Button> _pickControl;
    std::shared_ptr<platform::ImageView> _bottomDownView;
    // The default layout moves this strip to the bar's top left corner but never sets its height,
    // and it measures the time row, the play button and the lower strip from that height. The
    // height must therefore be set outside the layout.
    std::shared_ptr<platform::ImageView> _bottomUpView;
    std::shared_ptr<platform::ImageView> _bottomControlsView;
    std::shared_ptr<platform::Label> _remainingTimeLabel;
    std::shared_ptr<platform::Button> _bigLockControl;
    std::shared_ptr<platform::Button> _captureControl;
    std::shared_ptr<platform::View> _topControlsContainerView;
    // The default layout frames this in the overlay's coordinates, starting from the bottom bar's
    // top edge, unlike the play button, whose frame is relative to the bar's own corner.
    std::shared_ptr<TFVolumeControl> _volumeControl;
    std::shared_ptr<platform::Button> _lockControl;
};

}  // namespace browser

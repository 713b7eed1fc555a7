#pragma once
// Layouts of the movie player's controls: the base knows the player and every control of its controls
// view and declares the six steps (three restyle the controls on a style change, three place them on every
// layout pass); the default layout places them for the inline and the full-screen style.
#include <memory>

#include "platform/ui/Geometry.h"

namespace platform {
class Button;
class ImageView;
class Label;
class View;
}  // namespace platform

namespace browser {

class TFMoviePlayer;
class TFMoviePlayerControlView;
class TFScrubber;
class TFVolumeControl;
class LMRelativeVideoView;

class TFMoviePlayerLayout : public std::enable_shared_from_this<TFMoviePlayerLayout> {
public:
    virtual ~TFMoviePlayerLayout() = default;

    virtual void customizeTopControlsViewWithControlStyle(int) {}
    virtual void customizeBottomControlsViewWithControlStyle(int) {}
    virtual void customizeControlsWithControlStyle(int) {}
    virtual void layoutTopControlsViewWithControlStyle(int) {}
    virtual void layoutBottomControlsViewWithControlStyle(int) {}
    virtual void layoutControlsWithControlStyle(int) {}

    void setMoviePlayer(const std::shared_ptr<TFMoviePlayer>& player);
    std::shared_ptr<TFMoviePlayer> moviePlayer() const { return _moviePlayer.lock(); }
    void updateControlStyle(int style);
    void invalidateLayout();

    std::shared_ptr<TFMoviePlayerControlView> controlsView() const;
    int controlStyle() const;
    bool isPlayingLivestream() const;
    double width() const;
    double height() const;

protected:
    std::shared_ptr<platform::View> topControlsView;
    std::shared_ptr<platform::Button> bigLockControl;
    std::shared_ptr<TFVolumeControl> volumeControl;
    std::shared_ptr<platform::ImageView> bottomControlsView;
    std::shared_ptr<platform::Label> currentTimeLabel;
    std::shared_ptr<platform::Label> remainingTimeLabel;
    std::shared_ptr<platform::Button> forwardControl;
    std::shared_ptr<platform::ImageView> bottomDownView;
    std::shared_ptr<platform::ImageView> bottomUpView;
    std::shared_ptr<TFScrubber> scrubberControl;
    std::shared_ptr<platform::Button> lockControl;
    std::shared_ptr<LMRelativeVideoView> relativeVideoView;
    std::shared_ptr<platform::Button> playPauseControl;
    std::shared_ptr<platform::Button> backControl;
    std::shared_ptr<platform::Label> titleLabel;
    std::shared_ptr<platform::Button> rewindControl;
    std::shared_ptr<platform::Button> captureControl;
    std::shared_ptr<platform::Button> pickControl;
    std::shared_ptr<platform::Button> scaleControl;
    std::shared_ptr<platform::View> topControlsContainerView;
    std::shared_ptr<platform::Button> downloadControl;
    std::weak_ptr<TFMoviePlayer> _moviePlayer;
    // The controls view while no player is set (layouts tried on a controls view alone).
    std::weak_ptr<TFMoviePlayerControlView> _controlsView;

public:
    // Copies the control references from a controls view (setMoviePlayer does this from the player's).
    void adoptControlsOf(const std::shared_ptr<TFMoviePlayerControlView>& controls);
};

class TFMoviePlayerDefaultLayout : public TFMoviePlayerLayout {
public:
    static std::shared_ptr<TFMoviePlayerDefaultLayout> create() { return std::make_shared<TFMoviePlayerDefaultLayout>(); }

    bool skipButtonsHidden() const { return _skipButtonsHidden; }
    void setSkipButtonsHidden(bool hidden);
    double minWidthToDisplaySkipButtons() const { return _minWidthToDisplaySkipButtons; }
    void setMinWidthToDisplaySkipButtons(double width) { _minWidthToDisplaySkipButtons = width; }

    static double topControlsViewHeightForControlStyle(int) { return 40; }
    static double bottomControlsViewHeightForControlStyle(int style);
    void setupScrubber(TFScrubber& scrubber, int style);

    void customizeBottomControlsViewWithControlStyle(int style) override;
    void customizeControlsWithControlStyle(int style) override;
    void layoutTopControlsViewWithControlStyle(int style) override;
    void layoutBottomControlsViewWithControlStyle(int style) override;
    void layoutControlsWithControlStyle(int style) override;
    void layoutSubviewsForControlStyleInline();
    void layoutSubviewsForControlStyleFullscreen();

private:
    bool _skipButtonsHidden = false;
    double _minWidthToDisplaySkipButtons = 420;
};

}  // namespace browser

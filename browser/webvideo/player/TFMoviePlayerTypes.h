#pragma once
// The numbers the movie player, its view, its controls and its layouts share, and the protocol through
// which every control action reaches the player.
#include <memory>

namespace platform {
class Control;
class View;
}  // namespace platform

namespace browser {

enum TFMoviePlayerControlAction : int {
    TFMoviePlayerControlActionStartToPlay = 0,
    TFMoviePlayerControlActionTogglePlayPause = 1,
    TFMoviePlayerControlActionToggleZoom = 2,
    TFMoviePlayerControlActionBeginSkippingBackwards = 3,
    TFMoviePlayerControlActionBeginSkippingForwards = 4,
    TFMoviePlayerControlActionBeginScrubbing = 5,
    TFMoviePlayerControlActionScrubbingValueChanged = 6,
    TFMoviePlayerControlActionEndScrubbing = 7,
    TFMoviePlayerControlActionEndSkipping = 8,
    TFMoviePlayerControlActionVolumeChanged = 9,
    TFMoviePlayerControlActionWillShowControls = 10,
    TFMoviePlayerControlActionDidShowControls = 11,
    TFMoviePlayerControlActionWillHideControls = 12,
    TFMoviePlayerControlActionDidHideControls = 13,
    TFMoviePlayerControlActionAirPlay = 14,
    TFMoviePlayerControlActionClose = 15,
    TFMoviePlayerControlActionScale = 16,
    TFMoviePlayerControlActionLock = 17,
    TFMoviePlayerControlActionPick = 18,
    TFMoviePlayerControlActionPlayNext = 19,
    TFMoviePlayerControlActionPlayPrevious = 20,
    TFMoviePlayerControlActionDownload = 21,
};

enum TFMoviePlayerControlStyle : int {
    TFMoviePlayerControlStyleInline = 0,
    TFMoviePlayerControlStyleFullscreen = 1,
};

enum TFMoviePlayerControlScrubbingTimeDisplay : int {
    TFMoviePlayerControlScrubbingTimeDisplayPopup = 0,
    TFMoviePlayerControlScrubbingTimeDisplayInline = 1,
};

enum TFMoviePlayerVideoGravity : int {
    TFMoviePlayerVideoGravityResizeAspect = 0,
    TFMoviePlayerVideoGravityResizeAspectFill = 1,
    TFMoviePlayerVideoGravityResize = 2,
};

enum TFMoviePlayerScreenState : int {
    TFMoviePlayerScreenStateDevice = 0,
    TFMoviePlayerScreenStateAirPlay = 1,
    TFMoviePlayerScreenStateExternal = 2,
};

enum TFMoviePlayerAudioSessionCategory : int {
    TFMoviePlayerAudioSessionCategoryPlayback = 0,
    TFMoviePlayerAudioSessionCategoryAmbient = 1,
    TFMoviePlayerAudioSessionCategorySoloAmbient = 2,
    TFMoviePlayerAudioSessionCategoryRecord = 3,
    TFMoviePlayerAudioSessionCategoryPlayAndRecord = 4,
    TFMoviePlayerAudioSessionCategoryAudioProcessing = 5,
};

// The receiver of every user action of the player's view and controls (the player).
class TFMoviePlayerControlActionDelegate {
public:
    virtual ~TFMoviePlayerControlActionDelegate() = default;
    // `sender` is the control or view that acted; it may be null.
    virtual void moviePlayerControlDidPerformAction(platform::View* sender, int action) = 0;
};

}  // namespace browser

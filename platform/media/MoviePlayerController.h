#pragma once
// The system movie player: it decodes its content (files, http, HLS lists) with MediaPlayback, draws the
// picture into its view and plays the sound on the platform's audio output, following the Clock. Its
// notifications are posted on the main thread with the controller as object, in the order the system
// player posts them. Its control styles draw MovieControlsView over the picture.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/ui/Geometry.h"

namespace platform {

class Image;
class MediaPlayback;
class MovieControlsView;
class View;
struct MediaPlaybackInfo;

enum MPMovieLoadState : unsigned {
    MPMovieLoadStateUnknown = 0,
    MPMovieLoadStatePlayable = 1 << 0,
    MPMovieLoadStatePlaythroughOK = 1 << 1,
    MPMovieLoadStateStalled = 1 << 2,
};
enum MPMoviePlaybackState {
    MPMoviePlaybackStateStopped = 0,
    MPMoviePlaybackStatePlaying = 1,
    MPMoviePlaybackStatePaused = 2,
    MPMoviePlaybackStateInterrupted = 3,
    MPMoviePlaybackStateSeekingForward = 4,
    MPMoviePlaybackStateSeekingBackward = 5,
};
enum MPMovieFinishReason {
    MPMovieFinishReasonPlaybackEnded = 0,
    MPMovieFinishReasonPlaybackError = 1,
    MPMovieFinishReasonUserExited = 2,
};
enum MPMovieControlStyle {
    MPMovieControlStyleNone = 0,
    MPMovieControlStyleEmbedded = 1,
    MPMovieControlStyleFullscreen = 2,
    MPMovieControlStyleDefault = MPMovieControlStyleEmbedded,
};
enum MPMovieScalingMode {
    MPMovieScalingModeNone = 0,
    MPMovieScalingModeAspectFit = 1,
    MPMovieScalingModeAspectFill = 2,
    MPMovieScalingModeFill = 3,
};

enum MPMovieSourceType { MPMovieSourceTypeUnknown = 0, MPMovieSourceTypeFile = 1, MPMovieSourceTypeStreaming = 2 };

inline constexpr const char* MPMediaPlaybackIsPreparedToPlayDidChangeNotification =
    "MPMediaPlaybackIsPreparedToPlayDidChangeNotification";
inline constexpr const char* MPMoviePlayerLoadStateDidChangeNotification =
    "MPMoviePlayerLoadStateDidChangeNotification";
inline constexpr const char* MPMoviePlayerPlaybackStateDidChangeNotification =
    "MPMoviePlayerPlaybackStateDidChangeNotification";
inline constexpr const char* MPMoviePlayerPlaybackDidFinishNotification =
    "MPMoviePlayerPlaybackDidFinishNotification";
inline constexpr const char* MPMoviePlayerPlaybackDidFinishReasonUserInfoKey =
    "MPMoviePlayerPlaybackDidFinishReasonUserInfoKey";
inline constexpr const char* MPMovieMediaTypesAvailableNotification =
    "MPMovieMediaTypesAvailableNotification";
inline constexpr const char* MPMovieSourceTypeAvailableNotification =
    "MPMovieSourceTypeAvailableNotification";
inline constexpr const char* MPMovieDurationAvailableNotification = "MPMovieDurationAvailableNotification";
inline constexpr const char* MPMovieNaturalSizeAvailableNotification =
    "MPMovieNaturalSizeAvailableNotification";
inline constexpr const char* MPMoviePlayerWillEnterFullscreenNotification =
    "MPMoviePlayerWillEnterFullscreenNotification";
inline constexpr const char* MPMoviePlayerDidEnterFullscreenNotification =
    "MPMoviePlayerDidEnterFullscreenNotification";
inline constexpr const char* MPMoviePlayerWillExitFullscreenNotification =
    "MPMoviePlayerWillExitFullscreenNotification";
inline constexpr const char* MPMoviePlayerDidExitFullscreenNotification =
    "MPMoviePlayerDidExitFullscreenNotification";

class MoviePlayerController : public std::enable_shared_from_this<MoviePlayerController> {
public:
    // `contentURL` is a URL text ("file://...", "http://127.0.0.1:7777/index.m3u8") or a file path.
    static std::shared_ptr<MoviePlayerController> create(const std::string& contentURL);
    ~MoviePlayerController();

    const std::string& contentURL() const { return _url; }
    void setContentURL(const std::string& url);  // stops and starts over with the new content

    void prepareToPlay();
    bool isPreparedToPlay() const { return _prepared; }
    void play();
    void pause();
    void stop();
    // The system controls' "Done": playback ends with MPMovieFinishReasonUserExited.
    void exitByUser();
    // Scanning through the content (the system controls' held skip buttons): the position stays where it
    // was while the state says seeking; endSeeking plays on.
    void beginSeekingForward();
    void beginSeekingBackward();
    void endSeeking();

    double currentPlaybackTime() const;
    void setCurrentPlaybackTime(double seconds);
    double initialPlaybackTime() const { return _initialTime; }
    void setInitialPlaybackTime(double seconds) { _initialTime = seconds; }
    double duration() const { return _duration; }
    double playableDuration() const { return _prepared ? _duration : 0; }
    Size naturalSize() const { return _naturalSize; }
    unsigned loadState() const { return _loadState; }
    // File for local paths and "file:" URLs, streaming for network addresses; known once loaded.
    MPMovieSourceType movieSourceType() const { return _sourceType; }
    MPMoviePlaybackState playbackState() const { return _playbackState; }
    // The error text of a failed load ("" otherwise).
    const std::string& errorText() const { return _error; }

    MPMovieControlStyle controlStyle() const { return _controlStyle; }
    void setControlStyle(MPMovieControlStyle style);
    MPMovieScalingMode scalingMode() const { return _scalingMode; }
    void setScalingMode(MPMovieScalingMode mode);
    bool isFullscreen() const { return _fullscreen; }
    void setFullscreen(bool fullscreen, bool animated = false);
    bool shouldAutoplay() const { return _autoplay; }
    void setShouldAutoplay(bool autoplay) { _autoplay = autoplay; }
    bool useApplicationAudioSession() const { return _useAppSession; }
    void setUseApplicationAudioSession(bool use) { _useAppSession = use; }

    // The player's view (black, the picture scaled by the scaling mode, the controls of the control
    // style over it); made on first use on the main thread.
    std::shared_ptr<View> view();
    // The picture drawn last (nullptr before the first one).
    const std::shared_ptr<Image>& currentFrame() const { return _frame; }
    // The controls of the control style (nullptr for MPMovieControlStyleNone or before view()).
    std::shared_ptr<MovieControlsView> controlsView() const;

private:
    MoviePlayerController();
    void loaded(const MediaPlaybackInfo& info);
    void failed(const std::string& error);
    void ended();
    void stalledChanged(bool stalled);
    void showFrame(std::shared_ptr<Image> frame);
    void startPlaying();
    void setPlaybackState(MPMoviePlaybackState state);
    void finish(MPMovieFinishReason reason, const std::string& error = "");
    void post(const char* name);
    void applyScalingMode();
    void updateControls();
    void scheduleControlsUpdate();

    std::string _url;
    std::unique_ptr<MediaPlayback> _playback;
    bool _prepared = false, _failed = false, _playRequested = false, _started = false, _ended = false;
    bool _rewound = false;  // stopped: the position reads 0 and the next play starts from the beginning
    double _duration = 0, _initialTime = 0, _pendingTime = -1;
    Size _naturalSize{};
    unsigned _loadState = MPMovieLoadStateUnknown;
    MPMovieSourceType _sourceType = MPMovieSourceTypeUnknown;
    MPMoviePlaybackState _playbackState = MPMoviePlaybackStateStopped;
    MPMovieControlStyle _controlStyle = MPMovieControlStyleDefault;
    MPMovieScalingMode _scalingMode = MPMovieScalingModeAspectFit;
    bool _fullscreen = false, _autoplay = true, _useAppSession = true;
    std::string _error;
    std::shared_ptr<View> _view, _picture;
    std::shared_ptr<MovieControlsView> _controls;
    std::shared_ptr<Image> _frame;
    std::uint64_t _controlsTimer = 0;
};

}  // namespace platform

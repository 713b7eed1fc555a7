/*
 * Joins two inbound streams of calls in one object: user actions coming from the controls and
 * reports coming from the media player. An address enters through create or setURL,
 * doneLoadingAsset receives the asset with a flag telling whether it can be played, and the
 * mediaPlayer overrides then take the changes of status, duration, rate and picture. Scrubbing,
 * skipping and the periodic updates share the timers and tolerances kept in the private fields.
 * Subclasses follow along through the virtual hooks, while other code goes through the weakly held
 * delegate.
 */
#pragma once
// The movie player: plays one address at a time on a media player (the player core's adaptor), owns the
// player view, handles every control action, keeps the controls informed of time, duration, playable range
// and play state, and tells its delegate what happened.
#include <cstdint>
#include <memory>
#include <string>

#include "browser/webvideo/player/TFMediaPlayer.h"
#include "browser/webvideo/player/TFMoviePlayerDelegate.h"
#include "browser/webvideo/player/TFMoviePlayerTypes.h"
#include "platform/ui/Geometry.h"

namespace platform {
class Timer;
class View;
}  // namespace platform

namespace browser {

// Forward declarations are enough because the class holds and passes these types only by pointer;
// code that calls into the view or the layout has to include their headers itself.
class TFMoviePlayerView;
class TFMoviePlayerLayout;

// Both listener interfaces are bases, so the same object can be handed to the controls and to the
// media player. The shared_from_this base works only once a shared pointer owns the object, so
// nothing that needs it may run in a constructor.
class TFMoviePlayer : public TFMoviePlayerControlActionDelegate,
                      public TFMediaPlayerListener,
                      public std::enable_shared_from_this<TFMoviePlayer> {
public:
    // With no arguments the player starts with an empty address and a start time of 0 seconds.
    static std::shared_ptr<TFMoviePlayer> create(const std::string& url = {}, double initialPlaybackTime = 0);
    ~TFMoviePlayer() override;

    // Sets the shared audio session's category; logs a line when it cannot.
    static void setAudioSessionCategory(int category);

    std::shared_ptr<TFMoviePlayerView> view();
    void addToSuperview(const std::shared_ptr<platform::View>& superview, const platform::Rect& frame);
    void setTitle(const std::string& title);
    void setLayout(const std::shared_ptr<TFMoviePlayerLayout>& layout);
    std::shared_ptr<TFMoviePlayerLayout> layout();
    // Locks the weak reference, so the result is null when no delegate was set or when it has been
    // destroyed; test it before use.
    std::shared_ptr<TFMoviePlayerDelegate> delegate() const { return _delegate.lock(); }
    void setDelegate(const std::shared_ptr<TFMoviePlayerDelegate>& delegate);
    unsigned delegateFlags() const { return _delegateFlags; }

    const std::string& URL() const { return _URL; }
    void setURL(const std::string& url);
    void setURL(const std::string& url, double initialPlaybackTime);
    std::shared_ptr<TFMediaPlayer> player() const;
    void setPlayer(const std::shared_ptr<TFMediaPlayer>& player);

    void play();
    void pause();
    void togglePlaybackState();
    bool isPlaying() const;
    bool isPlayingLivestream() const;
    double currentPlaybackTime() const;
    void setCurrentPlaybackTime(double seconds);
    double duration() const;
    // The media duration in seconds (not a number when unknown), with the asset's as fallback.
    double CMDuration() const;
    double playableDuration() const;
    bool isAirPlayVideoActive() const { return false; }
    bool airPlayEnabled() const { return _airPlayEnabled; }
    // No AirPlay video here: the flag stays off.
    void setAirPlayEnabled(bool) {}
    int videoGravity();
    void setVideoGravity(int gravity);

    bool autostartWhenReady() const { return _autostartWhenReady; }
    void setAutostartWhenReady(bool v) { _autostartWhenReady = v; }
    bool seekToInitialPlaybackTimeBeforePlay() const { return _seekToInitialPlaybackTimeBeforePlay; }
    double initialPlaybackTime() const { return _initialPlaybackTime; }
    // Only stores the number; this call by itself does not move the playback position.
    void setInitialPlaybackTime(double t) { _initialPlaybackTime = t; }
    double initialPlaybackToleranceTime() const { return _initialPlaybackToleranceTime; }
    void setInitialPlaybackToleranceTime(double t) { _initialPlaybackToleranceTime = t; }
    double seekingToleranceTime() const { return _seekingToleranceTime; }
    void setSeekingToleranceTime(double t) { _seekingToleranceTime = t; }
    double timeToSkip() const { return _timeToSkip; }
    bool scrubbing() const { return _scrubbing; }
    float rateToRestoreAfterScrubbing() const { return _rateToRestoreAfterScrubbing; }
    std::shared_ptr<TFMediaPlayer> asset() const { return _asset; }
    std::shared_ptr<TFMediaPlayer> playerItem() const { return _playerItem; }
    // The timer accessors give out shared ownership, so a caller that keeps the result also keeps
    // the timer object alive.
    std::shared_ptr<platform::Timer> playerTimeObserver() const { return _playerTimeObserver; }
    std::shared_ptr<platform::Timer> skippingTimer() const { return _skippingTimer; }
    std::shared_ptr<platform::Timer> playableDurationTimer() const { return _playableDurationTimer; }
    // The tolerance as a media time: infinite from 1000 s, 0 up to 0.001 s.
    static double toleranceTime(double seconds);
    // With the default of 2.0 seconds this falls between the two limits given above, so it is
    // neither zero nor infinite.
    double seekingToleranceCMTime() const { return toleranceTime(_seekingToleranceTime); }
    double initialPlaybackToleranceCMTime() const { return toleranceTime(_initialPlaybackToleranceTime); }

    void beginScrubbing();
    void endScrubbing();
    void beginSkippingBackwards();
    void beginSkippingForwards();
    void skipTimerFired(int direction);
    void doneLoadingAsset(const std::shared_ptr<TFMediaPlayer>& asset, bool playable);
    void startObservingPlayerTimeChanges();
    void stopObservingPlayerTimeChanges();
    void updateControlsViewForLivestreamStatus();
    void updatePlayableDurationTimerFired();
    void playerItemDidPlayToEndTime();

    void moviePlayerControlDidPerformAction(platform::View* sender, int action) override;

    // Hooks for subclasses.
    virtual void moviePlayerDidStartToPlay();
    virtual void moviePlayerDidPausePlayback();
    virtual void moviePlayerDidResumePlayback();
    // Hooks with an empty body here do nothing by default. Those declared without a body have a
    // default of their own, which an override replaces unless it calls the base method.
    virtual void moviePlayerDidUpdateCurrentPlaybackTime(double) {}
    virtual void moviePlayerWillShowControlsWithDuration(double) {}
    virtual void moviePlayerDidShowControls();
    virtual void moviePlayerWillHideControlsWithDuration(double) {}
    virtual void moviePlayerDidHideControls();

    // Media player reports.
    void mediaPlayerStatusChanged(int status) override;
    void mediaPlayerDurationChanged() override;
    void mediaPlayerRateChanged() override;
    void mediaPlayerDidPlayToEnd() override;
    void mediaPlayerPictureChanged() override;

protected:
    // Protected, so outside code has to go through create and subclasses can still construct their
    // base part.
    TFMoviePlayer() = default;

private:
    bool flagged(unsigned message) const;
    void restartFadeOut();
    void currentItemChanged(bool present);
    void startSkipping(int direction, double firstStep);

    std::shared_ptr<TFMoviePlayerView> _view;
    unsigned _delegateFlags = 0;
    bool _seekToInitialPlaybackTimeBeforePlay = true;
    float _rateToRestoreAfterScrubbing = 1.0f;
    bool _autostartWhenReady = false;
    std::shared_ptr<platform::Timer> _playerTimeObserver;
    // Weak, so a delegate that owns this player does not form an ownership cycle with it.
    std::weak_ptr<TFMoviePlayerDelegate> _delegate;
    std::shared_ptr<platform::Timer> _skippingTimer;
    bool _airPlayEnabled = false;
    double _seekingToleranceTime = 2.0;
    double _timeToSkip = 0;
    // In seconds, like the other tolerances. The default sits exactly on the 1000 s limit of
    // toleranceTime, so the first seek has an infinite tolerance until a smaller value is set.
    double _initialPlaybackToleranceTime = 1000.0;
    bool _scrubbing = false;
    std::shared_ptr<platform::Timer> _playableDurationTimer;
    std::string _URL;
    double _initialPlaybackTime = 0;
    std::shared_ptr<TFMediaPlayer> _asset;
    // The asset and the item have the same type as the player, so the compiler will not notice if
    // one is passed where the other is meant.
    std::shared_ptr<TFMediaPlayer> _playerItem;
};

}  // namespace browser

#pragma once
// What the movie player tells its owner. Every message is optional: the first twelve are sent only when
// implementedMessages() names them (the player caches the answer when the delegate is set); the last five
// answer whether the delegate responds to them.
#include <string>

namespace browser {

class TFMoviePlayer;

enum TFMoviePlayerDelegateMessage : unsigned {
    TFMoviePlayerDidStartPlayback = 1u << 0,
    TFMoviePlayerDidFailToLoad = 1u << 1,
    TFMoviePlayerDidFinishPlayback = 1u << 2,
    TFMoviePlayerDidPausePlayback = 1u << 3,
    TFMoviePlayerDidResumePlayback = 1u << 4,
    TFMoviePlayerDidBeginScrubbing = 1u << 5,
    TFMoviePlayerDidEndScrubbing = 1u << 6,
    TFMoviePlayerDidChangeStatus = 1u << 7,
    TFMoviePlayerDidChangePlaybackRate = 1u << 8,
    TFMoviePlayerDidChangeAirPlayActive = 1u << 9,
    TFMoviePlayerDidChangeControlStyle = 1u << 10,
    TFMoviePlayerDidUpdateCurrentTime = 1u << 11,
};

class TFMoviePlayerDelegate {
public:
    virtual ~TFMoviePlayerDelegate() = default;
    // The flagged messages this delegate implements (TFMoviePlayerDelegateMessage bits).
    virtual unsigned implementedMessages() const { return 0; }

    virtual void moviePlayerDidStartPlaybackOfURL(TFMoviePlayer&, const std::string& /*url*/) {}
    virtual void moviePlayerDidFailToLoadURL(TFMoviePlayer&, const std::string& /*url*/) {}
    virtual void moviePlayerDidFinishPlaybackOfURL(TFMoviePlayer&, const std::string& /*url*/) {}
    virtual void moviePlayerDidPausePlayback(TFMoviePlayer&) {}
    virtual void moviePlayerDidResumePlayback(TFMoviePlayer&) {}
    virtual void moviePlayerDidBeginScrubbing(TFMoviePlayer&) {}
    virtual void moviePlayerDidEndScrubbing(TFMoviePlayer&) {}
    virtual void moviePlayerDidChangeStatus(TFMoviePlayer&, int /*status*/) {}
    virtual void moviePlayerDidChangePlaybackRate(TFMoviePlayer&, float /*rate*/) {}
    virtual void moviePlayerDidChangeAirPlayActive(TFMoviePlayer&, bool /*active*/) {}
    virtual void moviePlayerDidChangeControlStyle(TFMoviePlayer&, int /*style*/) {}
    virtual void moviePlayerDidUpdateCurrentTime(TFMoviePlayer&, double /*seconds*/) {}

    // Each answers true when the delegate responds to it (and has handled it).
    virtual bool moviePlayerDidPickTVPlays() { return false; }
    virtual bool moviePlayerDidClose() { return false; }
    virtual bool moviePlayerWannerPlayNextItem() { return false; }
    virtual bool moviePlayerWannerPlayPreviousItem() { return false; }
    virtual bool moviePlayerWannerDownload() { return false; }
};

}  // namespace browser

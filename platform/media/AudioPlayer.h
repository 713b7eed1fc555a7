#pragma once
// The system's audio file player stand-in: it plays a local audio file by advancing its position on the
// Clock (after probing the file with FFmpeg). Where output units have a sink (the speakers, see
// useSpeakersForAudioOutput), the file is decoded on the first play and heard in step with that position. An audio session interruption
// pauses a playing player and tells its delegate; the end of the file stops it, rewinds it and tells the
// delegate. Main thread only; delegate calls come on the main thread.
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

class AudioPlayer;

// Passed to audioPlayerEndInterruption: the interruption has ended and playback may resume.
inline constexpr unsigned AVAudioSessionInterruptionFlags_ShouldResume = 1;

class AudioPlayerDelegate {
public:
    virtual ~AudioPlayerDelegate() = default;
    // After the last frame: the player has stopped and rewound. `successfully` is false when the file
    // could not be played to its end.
    virtual void audioPlayerDidFinishPlaying(AudioPlayer&, bool /*successfully*/) {}
    virtual void audioPlayerDecodeErrorDidOccur(AudioPlayer&, const std::string& /*error*/) {}
    // The player was playing when the audio session was interrupted; it is paused now.
    virtual void audioPlayerBeginInterruption(AudioPlayer&) {}
    // The interruption of a player that had been playing has ended; the player stays paused until played.
    virtual void audioPlayerEndInterruption(AudioPlayer&, unsigned /*flags*/) {}
};

class AudioPlayer : public std::enable_shared_from_this<AudioPlayer> {
public:
    // Opens a local audio file (a path or a "file:" URL). nullptr, with a reason, when the file is missing,
    // is not local or holds no audio.
    static std::shared_ptr<AudioPlayer> create(const std::string& url, std::string* error = nullptr);
    ~AudioPlayer();

    const std::string& url() const { return _url; }
    void setDelegate(std::weak_ptr<AudioPlayerDelegate> delegate) { _delegate = std::move(delegate); }

    bool prepareToPlay() { return true; }
    // Starts or resumes playing from the current time; true when playing.
    bool play();
    void pause();
    // Stops playing; the current time stays where it was.
    void stop();
    bool isPlaying() const { return _playing; }

    double duration() const { return _duration; }
    double currentTime() const;
    // Clamped to 0..duration; a playing player goes on from there.
    void setCurrentTime(double seconds);
    float volume() const { return _volume; }
    void setVolume(float volume);  // clamped to 0..1
    int numberOfChannels() const { return _channels; }

private:
    AudioPlayer() = default;
    void schedule();
    void reachedEnd();
    void interruption(bool began);
    void startSound();
    void stopSound();
    struct Sound;
    std::shared_ptr<Sound> _sound;

    std::string _url;
    std::weak_ptr<AudioPlayerDelegate> _delegate;
    double _duration = 0, _position = 0, _anchor = 0;
    float _volume = 1.0f;
    int _channels = 0;
    bool _playing = false, _interrupted = false;
    bool _undecodable = false;  // a sink was there to play to, and the file could not be decoded
    std::uint64_t _endTimer = 0;
    std::uint64_t _observer = 0;
};

}  // namespace platform

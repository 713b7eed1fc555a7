#pragma once
// One piece of media (a file, an http address, an HLS list) decoded with GStreamer for the system players.
// Decoding runs ahead on GStreamer's threads into small queues; the picture is handed out frame by frame
// when it is due on the Clock, and the sound is pulled by an audio output unit (the speakers in the
// window, the program's sink headless) at the Clock's pace, so both follow the virtual clock in tests.
// When decoding falls behind (a slow network), the position waits for it ("stalled").
// Main thread only; every callback comes on the main thread.
#include <functional>
#include <memory>
#include <string>

namespace platform {

class Image;

struct MediaPlaybackInfo {
    double duration = 0;  // 0 when unknown (live streams)
    int width = 0, height = 0;
    bool hasVideo = false, hasAudio = false;
    bool seekable = false;
};

class MediaPlayback {
public:
    struct Listener {
        std::function<void(const MediaPlaybackInfo&)> loaded;  // once, when the first data is decoded
        std::function<void(const std::string&)> failed;       // once; nothing else comes after it
        std::function<void(std::shared_ptr<Image>, double time)> frame;
        std::function<void(bool stalled)> stalledChanged;
        std::function<void()> ended;  // every stream played out; playback has paused at the end
    };

    // `url`: a URL text or a local path. Loading starts at once.
    static std::unique_ptr<MediaPlayback> create(const std::string& url, Listener listener);
    ~MediaPlayback();
    MediaPlayback(const MediaPlayback&) = delete;
    MediaPlayback& operator=(const MediaPlayback&) = delete;

    // Playing may be asked before loading has finished; it starts once loaded.
    void play();
    void pause();
    bool isPlaying() const;
    bool isLoaded() const;
    bool isStalled() const;
    // Jumps to `seconds` (clamped to the duration). Accurate seeks decode forward from the key frame
    // before the target; the others land on that key frame.
    void seek(double seconds, bool accurate = true);
    double position() const;
    // The time up to which data has arrived (the duration for local files).
    double bufferedUntil() const;

    struct State;

private:
    explicit MediaPlayback(std::shared_ptr<State> state) : _state(std::move(state)) {}
    std::shared_ptr<State> _state;
};

// The URI GStreamer reads for a URL text or a local path.
std::string mediaURIForAddress(const std::string& address);

}  // namespace platform

#pragma once
// The playback machinery of a frame producer: a decoding thread that keeps up to two frames ahead in a
// cache, a frame clock on the process clock (the virtual one in tests) that says when the next frame is
// due, and the GL side's upload of a due frame into the texture. Subclasses decode the frames.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "browser/reader/gif/VideoSource.h"
#include "browser/reader/gif/VideoTexture.h"
#include "platform/ui/Geometry.h"

namespace platform {
class GLContext;
}

namespace browser {

using VideoFrame = std::vector<std::uint8_t>;

class Video : public std::enable_shared_from_this<Video> {
public:
    // Takes one reference to the source.
    Video(VideoSource* source, std::shared_ptr<platform::GLContext> context);
    virtual ~Video();
    Video(const Video&) = delete;
    Video& operator=(const Video&) = delete;

    // Makes the texture when there is none and starts the decoding thread when it is not running.
    void play(bool loop);
    // Ends the thread, resets the decoder and empties the cache.
    void stop();
    // One step of the decoding thread: 1 after an empty fill, 0 otherwise.
    int nextFrame();
    // GL side: uploads the due frame into the texture; false when none is due.
    bool getFrame();

    // The next frame (palette then indices) and its display time in `displayTime`; nullopt when none.
    virtual std::optional<VideoFrame> dataForNextFrame(float* displayTime, bool* shouldStop, int recurseCount) = 0;
    virtual void allocTex();
    // Deletes the texture (GL side, with the context it was made in current); play makes a new one.
    void releaseTexture();
    int calcTexSize() const;
    virtual void resetState();
    // The part of the texture that holds the picture, as fractions of its width and height.
    virtual void frameClipScale(float* scale) const;
    virtual platform::Size frameSize() const;

    bool playing() const { return _playing; }
    bool frameDue() const { return _frame; }
    int cacheCount() const;
    double fpsTime() const { return _fps_time; }
    int width() const { return _width; }
    int height() const { return _height; }
    const VideoTexture* tex() const { return _tex; }
    VideoSource* src() const { return _src; }
    bool threadDone() const { return _threadDone; }

protected:
    VideoTexture* _tex = nullptr;
    VideoSource* _src = nullptr;
    std::shared_ptr<platform::GLContext> _context;
    int _width = 256;
    int _height = 256;
    int _bpp = 2;
    int _upload_size = 0;
    std::atomic<bool> _loop{false};
    std::atomic<bool> _threadDone{true};
    bool _beingDestroyed = false;
    mutable std::recursive_mutex _cacheLock;

private:
    std::atomic<double> _fps_time{0.04};
    std::atomic<double> _sync_time{0};
    std::atomic<double> _last_sync{0};
    std::optional<VideoFrame> _data[2];
    float _data_delay[2] = {0, 0};
    int _cacheCount = 0;
    std::atomic<bool> _frame{false};
    std::atomic<bool> _playing{false};
    std::atomic<int> _v_frame{0};  // frames read and shown since the last start (informational)
    std::atomic<int> _d_frame{0};
};

}  // namespace browser

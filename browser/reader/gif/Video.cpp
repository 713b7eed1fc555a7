/*
 * Decodes frames ahead on one thread and hands them to the drawing side when they are due. The
 * loop started by play calls nextFrame, which fills two cache slots through dataForNextFrame, adds
 * up elapsed time and raises _frame when the current delay has passed. getFrame uploads slot 0,
 * takes that frame's delay as the next wait and lowers _frame, which lets nextFrame fill again.
 * _cacheLock guards the slots and the decoder, while atomics carry the clock and flags across
 * threads.
 */
#include "browser/reader/gif/Video.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "platform/foundation/BackgroundThreads.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Application.h"

namespace browser {
namespace {

// Goes through the main thread because stop can also be called on the decoding thread, from
// nextFrame.
void setIdleTimerDisabled(bool disabled) {
    platform::performOnMainThread(
        [disabled] { platform::Application::sharedApplication()->setIdleTimerDisabled(disabled); }, false);
}

}  // namespace

Video::Video(VideoSource* source, std::shared_ptr<platform::GLContext> context)
    : _src(source), _context(std::move(context)) {
    VideoSourceRetain(_src);
}

Video::~Video() {
    _beingDestroyed = true;
    _threadDone = true;
    {
        std::lock_guard lock(_cacheLock);
        _data[0].reset();
        _data[1].reset();
        _cacheCount = 0;
    }
    VideoSourceRelease(_src);
    VideoTextureDestroy(_tex);
}

void Video::play(bool loop) {
    _loop = loop;
    if (!_tex) allocTex();
    // The exchange lets only the call that finds the flag set start a thread, so playing again
    // without a stop starts no second one.
    if (_threadDone.exchange(false)) {
        // The thread holds the video until it sees the end; the program's end sets it too.
        std::shared_ptr<Video> self = shared_from_this();
        std::weak_ptr<Video> weak = self;
        platform::BackgroundThreads::start(
            "gif video",
            [self] {
                while (!self->_threadDone) {
                    const int result = self->nextFrame();
                    std::this_thread::sleep_for(std::chrono::milliseconds(result == 1 ? 10 : 1));
                }
            },
            [weak] {
                if (auto video = weak.lock()) video->_threadDone = true;
            });
    }
    setIdleTimerDisabled(true);
    _playing = true;
}

void Video::stop() {
    setIdleTimerDisabled(false);
    _v_frame = 0;
    _d_frame = 0;
    _playing = false;
    // Set before the lock is taken: nextFrame tests it under the same lock, so no new fill begins
    // once the cache has been emptied here.
    _threadDone = true;
    std::lock_guard lock(_cacheLock);
    resetState();
    _data[0].reset();
    _data[1].reset();
    _cacheCount = 0;
}

int Video::cacheCount() const {
    std::lock_guard lock(_cacheLock);
    return _cacheCount;
}

int Video::nextFrame() {
    if (!_frame && _sync_time >= _fps_time) {
        int result = 0;
        bool shouldStop = false;
        {
            std::unique_lock lock(_cacheLock);
            if (_threadDone) return 0;
            // Filling starts at the first free slot. An empty cache decodes slots 0 and 1; after
            // getFrame has moved slot 1 down the count is 1, and only slot 1 is decoded.
            for (int slot = _cacheCount; slot <= 1; ++slot) {
                float displayTime = static_cast<float>(_fps_time.load());
                std::optional<VideoFrame> frame = dataForNextFrame(&displayTime, &shouldStop, 0);
                if (frame) {
                    _data[slot] = std::move(frame);
                    _data_delay[slot] = displayTime;
                    ++_cacheCount;
                    ++_v_frame;
                } else {
                    _data[slot].reset();
                    _last_sync = 0;
                    result = 1;
                    break;
                }
            }
        }
        if (shouldStop) stop();
        if (result == 1) return 1;
        std::lock_guard lock(_cacheLock);
        // Time is counted from here, not from the upload. If getFrame then sets a delay of 0.1,
        // the next frame falls due once _sync_time has grown from 0 to 0.1 seconds.
        if (_data[0]) {
            _sync_time = 0;
            _frame = true;
        }
    }
    const double now = platform::Clock::now();
    // A _last_sync of 0 means there is no earlier reading, so that pass only records the time and
    // adds nothing.
    if (_last_sync != 0) _sync_time = _sync_time + (now - _last_sync);
    _last_sync = now;
    return 0;
}

bool Video::getFrame() {
    bool uploaded = false;
    if (_frame && _tex) {
        std::lock_guard lock(_cacheLock);
        // stop may have emptied the cache after _frame was raised, so the slot is checked again
        // under the lock.
        if (_data[0]) {
            VideoTextureBeginUpdate(_tex);
            _fps_time = _data_delay[0];
            // The buffer is empty between uploads and gets its size from VideoTextureBeginUpdate,
            // so this must follow that call. The smaller size keeps the copy inside both buffers.
            const std::size_t size = std::min(_tex->data.size(), _data[0]->size());
            std::memcpy(_tex->data.data(), _data[0]->data(), size);
            VideoTextureCommit(_tex);
            if (_cacheCount >= 2) {
                _data[0] = std::move(_data[1]);
                _data_delay[0] = _data_delay[1];
                _data[1].reset();
                --_cacheCount;
            } else {
                _data[0].reset();
                _cacheCount = 0;
            }
            ++_d_frame;
            uploaded = true;
        }
        _frame = false;
    }
    return uploaded;
}

void Video::allocTex() {}

void Video::releaseTexture() {
    std::lock_guard lock(_cacheLock);
    VideoTextureDestroy(_tex);
    _tex = nullptr;
}

int Video::calcTexSize() const { return _tex ? VideoTextureDataSize(_tex->format, _tex->width, _tex->height) : 0; }

void Video::resetState() {
    if (_src) VideoSourceSeek(_src, 0);
}

void Video::frameClipScale(float* scale) const {
    scale[0] = 1;
    scale[1] = 1;
}

platform::Size Video::frameSize() const { return {static_cast<double>(_width), static_cast<double>(_height)}; }

}  // namespace browser

/*
 * Plays media through the one player core of the process and reports playback events on the main
 * thread. Callbacks from the core land in free functions, which find the current adaptor through a
 * shared bridge and post the event to the main run loop; sound is the exception and is pulled
 * straight from the core by the audio unit. loadAsset takes the core, registers the callbacks and
 * opens the address; releaseCore closes, waits, stops the sound and destroys, in that order. The
 * bridge mutex guards what both sides touch and is not held while the listener is called.
 */
#include "browser/webvideo/player/TFCoreMediaPlayer.h"

#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <limits>

#include "platform/base/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/media/AudioOutputUnit.h"
#include "platform/ui/Image.h"
#include "playercore/Core/LocalPlaybackNodes.h"
#include "playercore/VexoPlayerAPI.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

namespace browser {
namespace {

// What the core's threads share with the main thread: the adaptor holding the core, the audio unit and
// the close handshake.
struct CoreBridge {
    // Not recursive: code that holds it must not call ownsCore, audioUnit or toOwner.
    std::mutex mutex;
    std::condition_variable changed;
    std::weak_ptr<TFCoreMediaPlayer> owner;
    // Compared, never dereferenced. In the adaptor's destructor owner has already expired, and
    // this pointer still lets releaseCore recognise the holder.
    TFCoreMediaPlayer* ownerPointer = nullptr;
    std::unique_ptr<platform::AudioOutputUnit> audio;
    // Set by onUnloaded and awaited in releaseCore; loadAsset clears it, or the next close would
    // not wait.
    bool unloaded = false;
    SwsContext* scaler = nullptr;
    // The newest picture not yet taken by the main thread; pictures that arrive meanwhile replace it.
    std::shared_ptr<platform::Image> pendingPicture;
};

CoreBridge& bridge() {
    // Never deleted, so callbacks that arrive while the process exits still find a live object.
    static CoreBridge* instance = new CoreBridge();
    return *instance;
}

// Runs `call` on the main thread with the owning adaptor, if it still exists then.
template <class Call>
void toOwner(Call call) {
    // The call runs later without the mutex, so it may lock the bridge itself, as the one from
    // onRender does.
    std::weak_ptr<TFCoreMediaPlayer> owner;
    {
        std::lock_guard<std::mutex> lock(bridge().mutex);
        owner = bridge().owner;
    }
    platform::RunLoop::main().post([owner, call] {
        if (auto player = owner.lock()) call(*player);
    });
}

platform::AudioStreamBasicDescription coreSoundFormat() {
    double rate = 0;
    int32_t channels = 0;
    int32_t sampleFormat = 1;
    VexoPlayerGetParameter(PLAYER_PARAM_AUDIO_SAMPLE_RATE, &rate);
    VexoPlayerGetParameter(PLAYER_PARAM_AUDIO_CHANNELS, &channels);
    VexoPlayerGetParameter(PLAYER_PARAM_AUDIO_SAMPLE_FORMAT, &sampleFormat);
    platform::AudioStreamBasicDescription format;
    format.mFormatID = platform::kAudioFormatLinearPCM;
    format.mSampleRate = rate;
    format.mChannelsPerFrame = static_cast<uint32_t>(channels);
    format.mFormatFlags = platform::kAudioFormatFlagIsSignedInteger | platform::kAudioFormatFlagIsPacked;
    format.mBitsPerChannel = 16;
    // The core's packed sample codes: 0 unsigned 8-bit, 1 signed 16-bit, 2 signed 32-bit, 3 float, 4 double.
    if (sampleFormat == 0) {
        format.mBitsPerChannel = 8;
        format.mFormatFlags = platform::kAudioFormatFlagIsPacked;
    } else if (sampleFormat == 2) {
        format.mBitsPerChannel = 32;
    } else if (sampleFormat == 3 || sampleFormat == 4) {
        format.mBitsPerChannel = sampleFormat == 3 ? 32 : 64;
        format.mFormatFlags = platform::kAudioFormatFlagIsFloat | platform::kAudioFormatFlagIsPacked;
    }
    format.mFramesPerPacket = 1;
    // Interleaved sound: 2 channels of 16 bits give 16 * 2 / 8 = 4 bytes a frame, and a packet is
    // one frame.
    format.mBytesPerFrame = format.mBitsPerChannel * format.mChannelsPerFrame / 8;
    format.mBytesPerPacket = format.mBytesPerFrame;
    return format;
}

// Render callback of the audio unit. The core writes straight into the unit's buffer; no bridge
// lock is taken here, so a pull can run while onCreateAudio holds the mutex around start.
int32_t fillSound(void*, uint32_t*, const platform::AudioTimeStamp*, uint32_t, uint32_t,
                  platform::AudioBufferList* data) {
    platform::AudioBuffer& buffer = data->mBuffers[0];
    int32_t size = static_cast<int32_t>(buffer.mDataByteSize);
    VexoPlayerAudioService(AUDIO_SERVICE_FILL_BUFFER, 0, 0, reinterpret_cast<intptr_t>(buffer.mData), &size);
    return 0;
}

void onCreateAudio(void*, intptr_t) {
    std::lock_guard<std::mutex> lock(bridge().mutex);
    if (bridge().audio) return;
    VexoPlayerAudioService(AUDIO_SERVICE_OUTPUT, 0, 0, 0, nullptr);
    auto unit = platform::AudioOutputUnit::create();
    if (!unit) return;
    // Format and callback are in place before start, since the first pull may come at once.
    unit->setStreamFormat(coreSoundFormat());
    unit->setRenderCallback(&fillSound, nullptr);
    unit->initialize();
    unit->start();
    bridge().audio = std::move(unit);
}

// Converts the presented picture (valid only during the call) into a picture the layer can draw.
std::shared_ptr<platform::Image> imageOfFrame(const AVFrame* frame) {
    if (!frame || frame->width <= 0 || frame->height <= 0) return nullptr;
    CoreBridge& b = bridge();
    // Reuses the converter while size and pixel format stay the same and replaces it when they
    // change. Source and target sizes are equal, so only the pixel format changes; BGRA bytes are
    // cairo's ARGB32 on little-endian machines.
    b.scaler = sws_getCachedContext(b.scaler, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                    frame->width, frame->height, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr,
                                    nullptr);
    if (!b.scaler) return nullptr;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, frame->width, frame->height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    // Cairo requires a flush before its pixels are written directly and mark_dirty afterwards, or
    // it may use stale content.
    cairo_surface_flush(surface);
    uint8_t* planes[4] = {cairo_image_surface_get_data(surface), nullptr, nullptr, nullptr};
    int strides[4] = {cairo_image_surface_get_stride(surface), 0, 0, 0};
    sws_scale(b.scaler, frame->data, frame->linesize, 0, frame->height, planes, strides);
    cairo_surface_mark_dirty(surface);
    auto image = platform::Image::fromSurface(surface);
    cairo_surface_destroy(surface);
    return image;
}

void onRender(void*, intptr_t data) {
    bool first = false;
    {
        std::lock_guard<std::mutex> lock(bridge().mutex);
        auto picture = imageOfFrame(reinterpret_cast<const AVFrame*>(data));
        if (!picture) return;
        // An empty slot means no task is waiting. If pictures A, B and C arrive before the main
        // thread runs, only A posts a task, and that task finds C.
        first = bridge().pendingPicture == nullptr;
        bridge().pendingPicture = std::move(picture);
    }
    // One hand-over at a time: a slow main thread sees the newest picture, not a queue of old ones.
    if (first) {
        toOwner([](TFCoreMediaPlayer& p) {
            std::shared_ptr<platform::Image> picture;
            {
                std::lock_guard<std::mutex> lock(bridge().mutex);
                // Taking the picture empties the slot, so the next frame posts again. The lock
                // ends before corePicture, whose listener may call methods that take it.
                picture = std::move(bridge().pendingPicture);
            }
            if (picture) p.corePicture(std::move(picture));
        });
    }
}

void onLoaded(void*, intptr_t) {
    toOwner([](TFCoreMediaPlayer& p) { p.coreLoaded(); });
}

void onError(void*, intptr_t code) {
    toOwner([code](TFCoreMediaPlayer& p) { p.coreFailed(static_cast<int>(code)); });
}

void onFinished(void*, intptr_t) {
    toOwner([](TFCoreMediaPlayer& p) { p.coreFinished(); });
}

void onBuffering(void*, intptr_t data) {
    if (!data) return;
    // Read now, because the posted task runs after the callback has returned.
    const double fraction = *reinterpret_cast<const double*>(data);
    toOwner([fraction](TFCoreMediaPlayer& p) { p.coreBuffering(fraction); });
}

void onUnloaded(void*, intptr_t) {
    {
        std::lock_guard<std::mutex> lock(bridge().mutex);
        // Set under the mutex so that releaseCore cannot miss it between its test and its wait.
        bridge().unloaded = true;
    }
    bridge().changed.notify_all();
}

void onIgnored(void*, intptr_t) {}

// Network media asks how fast data comes; full speed keeps the core from waiting on a guess.
void onDownloadSpeed(void*, intptr_t data) {
    if (data) *reinterpret_cast<int32_t*>(data) = 100;
}

}  // namespace

std::shared_ptr<TFCoreMediaPlayer> TFCoreMediaPlayer::create() {
    return std::shared_ptr<TFCoreMediaPlayer>(new TFCoreMediaPlayer());
}

// May wait up to 5 s for the core to unload when this adaptor holds it.
TFCoreMediaPlayer::~TFCoreMediaPlayer() { releaseCore(); }

bool TFCoreMediaPlayer::ownsCore() const {
    std::lock_guard<std::mutex> lock(bridge().mutex);
    return bridge().ownerPointer == this;
}

// The bridge owns the unit, so the pointer must not be used after the next releaseCore.
platform::AudioOutputUnit* TFCoreMediaPlayer::audioUnit() const {
    std::lock_guard<std::mutex> lock(bridge().mutex);
    return bridge().ownerPointer == this ? bridge().audio.get() : nullptr;
}

void TFCoreMediaPlayer::loadAsset(const std::string& url, std::function<void(bool)> done) {
    // Failures before the open are posted, so done does not run inside loadAsset in those cases.
    auto fail = [done] { platform::RunLoop::main().post([done] { done(false); }); };
    {
        std::lock_guard<std::mutex> lock(bridge().mutex);
        if (bridge().ownerPointer && bridge().ownerPointer != this) {
            platform::log::write("moviePlayer", platform::log::Level::Warn,
                                 "the player core is in use; the address is not loaded");
            fail();
            return;
        }
    }
    releaseCore();
    static std::once_flag nodes;
    std::call_once(nodes, [] { ios_vexo_player::RegisterLocalPlaybackNodes(); });
    if (VexoPlayerCreate("", 5.1f, 0) != 0) {
        fail();
        return;
    }
    {
        std::lock_guard<std::mutex> lock(bridge().mutex);
        // The owner is in place before the callbacks are registered and the address is opened, so
        // the first event can already be delivered.
        bridge().owner = weak_from_this();
        bridge().ownerPointer = this;
        bridge().unloaded = false;
        // A leftover picture would make onRender believe a task is waiting and post none.
        bridge().pendingPicture.reset();
    }
    const struct {
        int32_t event;
        VexoPlayerCallback callback;
    } kCallbacks[] = {
        {PLAYER_EVENT_CREATE_AUDIO_SERVICE, &onCreateAudio}, {PLAYER_EVENT_RENDER_FRAME, &onRender},
        {PLAYER_EVENT_LOAD_FINISHED, &onLoaded},             {PLAYER_EVENT_ERROR, &onError},
        {PLAYER_EVENT_PLAYBACK_FINISHED, &onFinished},       {PLAYER_EVENT_BUFFERING_PROGRESS, &onBuffering},
        {PLAYER_EVENT_UNLOAD_FINISHED, &onUnloaded},         {PLAYER_EVENT_DOWNLOAD_SPEED, &onDownloadSpeed},
        {PLAYER_EVENT_IGNORED, &onIgnored},
    };
    for (const auto& row : kCallbacks) VexoPlayerRegisterCallback(row.event, row.callback, nullptr, 0);
    _loadDone = std::move(done);
    _remote = url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
    // A refused open answers done(false) here, before loadAsset returns, so callers must be ready
    // for that.
    if (VexoPlayerOpen(url.c_str(), 0, _remote ? 1 : 0) != 0) coreFailed(-1);
}

void TFCoreMediaPlayer::releaseCore() {
    {
        std::lock_guard<std::mutex> lock(bridge().mutex);
        if (bridge().ownerPointer != this) return;
    }
    // The mutex is free here because onUnloaded needs it to report the close.
    VexoPlayerClose();
    {
        // The close finishes on the core's thread; a bounded wait keeps a stuck core from hanging the caller.
        std::unique_lock<std::mutex> lock(bridge().mutex);
        bridge().changed.wait_for(lock, std::chrono::seconds(5), [] { return bridge().unloaded; });
    }
    std::unique_ptr<platform::AudioOutputUnit> audio;
    {
        std::lock_guard<std::mutex> lock(bridge().mutex);
        // Moved out under the lock but stopped outside it, and before the core is destroyed,
        // because fillSound calls into the core.
        audio = std::move(bridge().audio);
    }
    if (audio) {
        audio->stop();
        audio->uninitialize();
    }
    VexoPlayerDestroy();
    std::lock_guard<std::mutex> lock(bridge().mutex);
    // Ownership ends last: until the core is destroyed, a load by another adaptor is turned away.
    bridge().ownerPointer = nullptr;
    bridge().owner.reset();
    bridge().pendingPicture.reset();
}

void TFCoreMediaPlayer::setListener(std::weak_ptr<TFMediaPlayerListener> listener) {
    _listener = std::move(listener);
    if (auto l = _listener.lock()) l->mediaPlayerStatusChanged(_status);
}

void TFCoreMediaPlayer::coreLoaded() {
    if (_loaded) return;
    _loaded = true;
    // Set before done runs: done may install a listener, and setListener reports this status at
    // once. That listener then hears the status a second time below.
    _status = StatusReadyToPlay;
    if (auto done = std::move(_loadDone)) done(true);
    if (auto l = _listener.lock()) {
        l->mediaPlayerStatusChanged(_status);
        l->mediaPlayerDurationChanged();
    }
}

void TFCoreMediaPlayer::coreFailed(int code) {
    platform::log::write("moviePlayer", platform::log::Level::Warn, "the player core reported error " + std::to_string(code));
    // Until loading has succeeded, a failure goes only to the load callback; the status and the
    // listener are for failures afterwards.
    if (!_loaded) {
        if (auto done = std::move(_loadDone)) done(false);
        return;
    }
    _status = StatusFailed;
    if (auto l = _listener.lock()) l->mediaPlayerStatusChanged(_status);
}

void TFCoreMediaPlayer::coreFinished() {
    // Set directly, so a later pause finds the rate already 0 and sends no second report.
    _rate = 0;
    if (auto l = _listener.lock()) {
        l->mediaPlayerRateChanged();
        l->mediaPlayerDidPlayToEnd();
    }
}

void TFCoreMediaPlayer::corePicture(std::shared_ptr<platform::Image> picture) {
    _picture = std::move(picture);
    if (auto l = _listener.lock()) l->mediaPlayerPictureChanged();
}

void TFCoreMediaPlayer::coreBuffering(double fraction) { _bufferedFraction = fraction; }

double TFCoreMediaPlayer::itemDuration() const {
    if (!_loaded || !ownsCore()) return std::numeric_limits<double>::quiet_NaN();
    double duration = 0;
    // The form !(duration > 0) refuses NaN along with 0 and negative values.
    if (VexoPlayerGetParameter(PLAYER_PARAM_DURATION, &duration) != 0 || !(duration > 0))
        return std::numeric_limits<double>::quiet_NaN();
    return duration;
}

double TFCoreMediaPlayer::assetDuration() const { return itemDuration(); }

double TFCoreMediaPlayer::currentTime() const {
    if (!_loaded || !ownsCore()) return std::numeric_limits<double>::quiet_NaN();
    double time = 0;
    if (VexoPlayerGetParameter(PLAYER_PARAM_CURRENT_TIME, &time) != 0) return 0;
    return time < 0 ? 0 : time;
}

bool TFCoreMediaPlayer::loadedTimeRange(double& start, double& length) const {
    const double duration = itemDuration();
    if (std::isnan(duration)) return false;
    // For example, a remote film of 600 s buffered to 0.25 gives the range 0 to 150.
    start = 0;
    // A local file is loaded whole; network media as far as the core has buffered it.
    length = _remote ? duration * std::clamp(_bufferedFraction, 0.0, 1.0) : duration;
    return length > 0;
}

void TFCoreMediaPlayer::setRate(float rate) {
    if (!_loaded || !ownsCore()) return;
    // Play or pause is sent even when the rate is unchanged; only the report to the listener is
    // skipped then.
    if (rate > 0)
        VexoPlayerPlay();
    else
        VexoPlayerPause();
    if (_rate == rate) return;
    _rate = rate;
    if (auto l = _listener.lock()) l->mediaPlayerRateChanged();
}

void TFCoreMediaPlayer::seekToTime(double seconds, double, double, std::function<void(bool)> done) {
    // A seek to where the player already is (the start before the first play) moves nothing: the core
    // would otherwise restart network streams it has just begun to read.
    const bool there = _loaded && ownsCore() && std::fabs(currentTime() - seconds) < 0.001;
    // The core's seek comes last, after the checks that the core is held and the target is finite.
    // The tolerances are not used.
    const bool passed =
        there || (_loaded && ownsCore() && std::isfinite(seconds) && VexoPlayerSeek(seconds) == 0);
    // Posted even though the answer is known, so done never runs inside this call.
    if (done) platform::RunLoop::main().post([done, passed] { done(passed); });
}

}  // namespace browser

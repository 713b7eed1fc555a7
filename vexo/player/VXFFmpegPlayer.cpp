/*
 * Wraps the process-wide player core in an object: its methods become core calls, and the core's
 * events come back through the free functions below, which receive the player as a raw pointer.
 * Most events go on to a weakly held delegate, often from a core thread, so the last step is to
 * hand the delegate reference to the main thread. The audio output is created, reformatted and
 * torn down by events as well, under its own lock. The core must exist before callbacks are
 * registered, and the output must be gone before the core is destroyed.
 */
#include "vexo/player/VXFFmpegPlayer.h"

#include <atomic>
#include <cstdio>
#include <mutex>

#include "platform/foundation/FileManager.h"
#include "platform/foundation/RunLoop.h"
#include "playercore/Core/LocalPlaybackNodes.h"
#include "playercore/VexoPlayerAPI.h"
#include "vexo/foundation/VXDevice.h"
#include "vexo/foundation/VXLog.h"
#include "vexo/player/VXCoreAudio.h"

namespace vexo {
namespace {

constexpr uint32_t kLogArea = 0x200000;

// Set when the close of the current load has been handled, cleared by the next load: one closeFinished:
// and one audio teardown per load, whichever player object sees the event.
std::atomic<bool> g_closeHandled{false};

// The pointer is the one registerCallbacks passed with each event; it holds no reference, so it is
// valid only while the player lives.
VXFFmpegPlayer* self(void* userData) { return static_cast<VXFFmpegPlayer*>(userData); }

// Searching backwards from position 0 can match only at the start, so the rest of the text is not
// scanned.
bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

bool endsWith(const std::string& text, const char* suffix) {
    const std::string tail(suffix);
    // The length check comes first because the subtraction would wrap round for a text shorter
    // than the suffix.
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Drops a reference to the delegate on the main thread. The delegate is the player screen, which owns this
// object and through it the core: were a core thread to drop the screen's last reference (the screen closed
// while the thread delivered to it), the core would be destroyed from one of its own threads.
void releaseOnMain(std::shared_ptr<VXFFmpegPlayerDelegate> delegate) {
    // On the main thread the by-value parameter simply drops its reference on return.
    if (!delegate || platform::RunLoop::isMainThread()) return;
    // The reference moves into the task, leaving none on this thread, and is reset inside the
    // task, so the drop happens while the main loop runs it.
    platform::RunLoop::main().post([delegate = std::move(delegate)]() mutable { delegate.reset(); });
}

// Forwards to the delegate, if there is one.
template <class Call>
void toDelegate(void* userData, Call call) {
    // The strong reference keeps the delegate alive for the whole call, even if its owner lets go
    // of it meanwhile.
    auto delegate = self(userData)->delegate();
    if (!delegate) return;
    call(*delegate);
    releaseOnMain(std::move(delegate));
}

// The named callbacks print their own signature to standard output before and after forwarding.
class SignatureLines {
public:
    explicit SignatureLines(const char* signature) : _signature(signature) { std::printf("%s\n", _signature); }
    // Printing from the destructor covers early returns too, such as the one in UnLoadFinished.
    ~SignatureLines() { std::printf("%s end\n", _signature); }

private:
    // Only the pointer is kept, so the text must outlive the object; the callbacks pass string
    // literals.
    const char* _signature;
};

void OnCreateAudioService(void* userData, intptr_t) { self(userData)->createAudioService(); }

void OnIgnored(void*, intptr_t) {}

void LoadFinished(void* userData, intptr_t) {
    SignatureLines lines("int LoadFinished(void* pUserData, void* pReserved)");
    // Cleared before the delegate hears of the load, so that a close it asks for from within
    // loadFinished is still handled.
    g_closeHandled.store(false);
    toDelegate(userData, [](VXFFmpegPlayerDelegate& d) { d.loadFinished(nullptr); });
}

void UnLoadFinished(void* userData, intptr_t) {
    SignatureLines lines("int UnLoadFinished(void* pUserData, void* pReserved)");
    VXFFmpegPlayer* player = self(userData);
    // Counting through a weak pointer adds no owner, so the printed number is not raised by the
    // question itself.
    std::printf("player retain count:%ld\n", static_cast<long>(player->weak_from_this().use_count()));
    // The exchange sets the flag and returns its old value in one step: of two unload events after
    // one load, the first reads false and goes on, the second reads true and stops, even on
    // different threads.
    if (g_closeHandled.exchange(true)) return;
    // The output is torn down first, so the delegate gets closeFinished when the sound has already
    // stopped.
    player->destroyAudioService();
    toDelegate(userData, [](VXFFmpegPlayerDelegate& d) { d.closeFinished(nullptr); });
}

void PreviewStarted(void* userData, intptr_t) {
    SignatureLines lines("int PreviewStarted(void* pUserData, void* pReserved)");
    toDelegate(userData, [](VXFFmpegPlayerDelegate& d) { d.previewStarted(nullptr); });
}

void PreviewStopped(void* userData, intptr_t) {
    SignatureLines lines("int PreviewStopped(void* pUserData, void* pReserved)");
    toDelegate(userData, [](VXFFmpegPlayerDelegate& d) { d.previewStopped(nullptr); });
}

void PreviewCaptured(void* userData, intptr_t data) {
    SignatureLines lines("int PreviewCaptured(void* pUserData, void* pReserved)");
    toDelegate(userData,
               [data](VXFFmpegPlayerDelegate& d) { d.previewCaptured(reinterpret_cast<void*>(data)); });
}

void OnPrepareTexture(void* userData, intptr_t data) {
    if (!data) return;
    // Both picture sides share one 32-bit word, the width in the low half and the height in the
    // high half: 0x02D00500 is 1280 by 720, which gives a texture of 2048 by 1024.
    const auto packed = *reinterpret_cast<const uint32_t*>(data);
    const uint32_t frameWidth = packed & 0xFFFF, frameHeight = packed >> 16;
    const uint32_t textureWidth = VXFFmpegPlayer::textureSide(frameWidth);
    const uint32_t textureHeight = VXFFmpegPlayer::textureSide(frameHeight);
    toDelegate(userData, [&](VXFFmpegPlayerDelegate& d) {
        d.setPrepareTexture(textureWidth, textureHeight, frameWidth, frameHeight);
    });
}

void OnRenderFrame(void* userData, intptr_t data) {
    // Goes through the player's own render instead of toDelegate, because that method first asks
    // whether the delegate takes frames.
    if (data) self(userData)->render(reinterpret_cast<const AVFrame*>(data));
}

void FrameCaptured(void* userData, intptr_t data) {
    SignatureLines lines("int FrameCaptured(void* pUserData, void* pReserved)");
    toDelegate(userData,
               [data](VXFFmpegPlayerDelegate& d) { d.frameCaptured(reinterpret_cast<void*>(data)); });
}

void OnPlaybackFinished(void* userData, intptr_t) {
    // Queued without waiting; a player object freed in the meantime is not called.
    std::weak_ptr<VXFFmpegPlayer> weak = self(userData)->weak_from_this();
    // On the main thread notifyFinish can drop its delegate reference directly, without
    // releaseOnMain.
    platform::RunLoop::main().post([weak] {
        if (auto player = weak.lock()) player->notifyFinish();
    });
}

void OnError(void* userData, intptr_t data) {
    _EMSG message;
    // The error code travels in the argument itself, not behind an address, so zero is not
    // filtered out here. The message lives on this stack frame and is valid only during the
    // delegate's call.
    message.code = static_cast<int32_t>(data);
    toDelegate(userData, [&message](VXFFmpegPlayerDelegate& d) { d.encounterError(&message); });
}

void OnWaitNetworkData(void* userData, intptr_t) {
    toDelegate(userData, [](VXFFmpegPlayerDelegate& d) { d.waitNetworkData(nullptr); });
}

void OnBufferingProgress(void* userData, intptr_t data) {
    if (!data) return;
    // The core reports a fraction; the cast cuts off decimals, so 0.756 becomes 75. The delegate
    // gets the address of a local, good only for the call.
    const int32_t percent = static_cast<int32_t>(*reinterpret_cast<const double*>(data) * 100);
    toDelegate(userData, [&percent](VXFFmpegPlayerDelegate& d) { d.updateBufferingProgress(&percent); });
}

void OnResumeFromWait(void* userData, intptr_t) {
    toDelegate(userData, [](VXFFmpegPlayerDelegate& d) { d.resumeFromWaitNetworkData(nullptr); });
}

void OnSeekPosition(void* userData, intptr_t data) {
    if (!data) return;
    // The position is copied out before forwarding, so the delegate receives a value and not the
    // core's address.
    const int64_t position = *reinterpret_cast<const int64_t*>(data);
    toDelegate(userData, [position](VXFFmpegPlayerDelegate& d) { d.notifySeekPos(position); });
}

void OnReadIndex(void* userData, intptr_t data) {
    if (!data) return;
    const int64_t position = *reinterpret_cast<const int64_t*>(data);
    toDelegate(userData, [position](VXFFmpegPlayerDelegate& d) { d.notifyReadIndex(position); });
}

// The core's preset answer stands.
void OnPlatformQuery(void*, intptr_t) {}

void OnDownloadSpeed(void* userData, intptr_t data) {
    // The core's own address is passed on unread, unlike the position events, which read the value
    // here.
    toDelegate(userData,
               [data](VXFFmpegPlayerDelegate& d) { d.getDownloadSpeed(reinterpret_cast<int32_t*>(data)); });
}

void OnSwitchAudioTrack(void* userData, intptr_t) { self(userData)->switchAudioTrackService(); }

}  // namespace

std::shared_ptr<VXFFmpegPlayer> VXFFmpegPlayer::create() {
    // The shared pointer owns the player before init registers callbacks, so weak_from_this works
    // in any event that follows.
    std::shared_ptr<VXFFmpegPlayer> player(new VXFFmpegPlayer());
    if (!player->init()) return nullptr;
    return player;
}

// The first two models are compared whole because they differ only after the comma; the others
// need only a prefix, so "iPhone3,1" gives 5. Unknown models give 0.
int32_t VXFFmpegPlayer::deviceClassOfMachine(const std::string& machine) {
    if (machine == "iPhone1,1") return 2;
    if (machine == "iPhone1,2") return 3;
    static const struct {
        const char* prefix;
        int32_t deviceClass;
    } kPrefixes[] = {{"iPhone2", 4}, {"iPhone3", 5}, {"iPhone4", 6}, {"iPod1", 7},  {"iPod2", 8},
                     {"iPod3", 9},   {"iPod4", 10},  {"iPad1", 11},  {"iPad2", 12}, {"iPad3", 13}};
    for (const auto& row : kPrefixes)
        if (startsWith(machine, row.prefix)) return row.deviceClass;
    // Simulator names: "i386" matches by its ending, while "x86_64" ends in 64 and needs its own
    // comparison.
    if (endsWith(machine, "86") || machine == "x86_64") return 1;
    return 0;
}

// Rounds up to a power of two by copying the highest set bit of side - 1 into all lower bits and
// adding one: 200 gives 256, 1280 gives 2048. Subtracting first keeps exact powers such as 256
// unchanged. Zero is answered early, since side - 1 would wrap round.
uint32_t VXFFmpegPlayer::textureSide(uint32_t side) {
    if (side == 0) return 0;
    uint32_t v = side - 1;
    v |= v >> 1;
    v |= v >> 2;
    v |= v >> 4;
    v |= v >> 8;
    v |= v >> 16;
    v += 1;
    // After the rounding only 512 itself can fall in this range, so sides from 257 to 512 end at
    // 1024: 360 becomes 512, then 1024.
    if (v >= 512 && v <= 1023) v = 1024;
    return v;
}

bool VXFFmpegPlayer::init() {
    static std::once_flag nodes;
    // The registration is process-wide, so it runs once however many players are made, and before
    // the core is created.
    std::call_once(nodes, [] { ios_vexo_player::RegisterLocalPlaybackNodes(); });
    const std::string documents = platform::FileManager::documentsDirectory();
    const auto environment = VXDeviceEnvironment::current();
    const int32_t deviceClass = deviceClassOfMachine(environment->machine());
    if (VexoPlayerCreate(documents.c_str(), VXSystemVersion(), deviceClass) == -1) return false;
    registerCallbacks();
    return true;
}

void VXFFmpegPlayer::registerCallbacks() {
    const struct {
        int32_t event;
        VexoPlayerCallback callback;
    } kCallbacks[] = {
        {PLAYER_EVENT_CREATE_AUDIO_SERVICE, &OnCreateAudioService},
        {PLAYER_EVENT_IGNORED, &OnIgnored},
        {PLAYER_EVENT_LOAD_FINISHED, &LoadFinished},
        {PLAYER_EVENT_UNLOAD_FINISHED, &UnLoadFinished},
        {PLAYER_EVENT_PREVIEW_STARTED, &PreviewStarted},
        {PLAYER_EVENT_PREVIEW_STOPPED, &PreviewStopped},
        {PLAYER_EVENT_PREVIEW_CAPTURED, &PreviewCaptured},
        {PLAYER_EVENT_PREPARE_TEXTURE, &OnPrepareTexture},
        {PLAYER_EVENT_RENDER_FRAME, &OnRenderFrame},
        {PLAYER_EVENT_FRAME_CAPTURED, &FrameCaptured},
        {PLAYER_EVENT_PLAYBACK_FINISHED, &OnPlaybackFinished},
        {PLAYER_EVENT_ERROR, &OnError},
        {PLAYER_EVENT_WAIT_NETWORK_DATA, &OnWaitNetworkData},
        {PLAYER_EVENT_BUFFERING_PROGRESS, &OnBufferingProgress},
        {PLAYER_EVENT_RESUME_FROM_WAIT, &OnResumeFromWait},
        {PLAYER_EVENT_SEEK_POSITION, &OnSeekPosition},
        {PLAYER_EVENT_READ_INDEX, &OnReadIndex},
        {PLAYER_EVENT_PLATFORM_QUERY, &OnPlatformQuery},
        {PLAYER_EVENT_DOWNLOAD_SPEED, &OnDownloadSpeed},
        {PLAYER_EVENT_SWITCH_AUDIO_TRACK, &OnSwitchAudioTrack},
    };
    // The core stores this object as a plain pointer for each event, which is why the destructor
    // ends by destroying the core.
    for (const auto& row : kCallbacks) VexoPlayerRegisterCallback(row.event, row.callback, this, 0);
}

VXFFmpegPlayer::~VXFFmpegPlayer() {
    VXLOG(kLogArea, "VXFFmpegPlayer dealloc\n");
    // The output goes first: its render callback calls into the core, which must still exist while
    // the output can pull sound.
    destroyAudioService();
    VexoPlayerDestroy();
}

int32_t VXFFmpegPlayer::load(const char* url, double initialPos, bool isRemoteFile) {
    // The core answers 0 for success, while this method answers 1 for success and 0 for failure.
    if (VexoPlayerOpen(url, initialPos, isRemoteFile ? 1 : 0) != 0) return 0;
    // The duration is asked for only after the open has succeeded, and only for a delegate that
    // takes it.
    if (auto d = delegate(); d && d->respondsToSetTotalTime()) d->setTotalTime(getMediaDuration());
    return 1;
}

int32_t VXFFmpegPlayer::play() {
    VexoPlayerPlay();
    return 1;
}

int32_t VXFFmpegPlayer::pause() {
    VexoPlayerPause();
    return 1;
}

int32_t VXFFmpegPlayer::seek(double position) {
    // Seeking needs media that is playing or paused; in any other state the core is not called and
    // the answer is 0.
    if (!isPlayed() && !isPaused()) return 0;
    VexoPlayerSeek(position);
    return 1;
}

int32_t VXFFmpegPlayer::close() {
    VexoPlayerClose();
    return 1;
}

int32_t VXFFmpegPlayer::stateWord() const {
    // This value is what callers see if the core writes no state.
    int32_t state = 0x80;
    VexoPlayerGetParameter(PLAYER_PARAM_STATE, &state);
    return state;
}

// The state is a set of bits and each query tests one of them on a fresh read, so two queries in a
// row may see different states.
bool VXFFmpegPlayer::isLoaded() const { return (stateWord() & PLAYER_STATE_LOADED) != 0; }
bool VXFFmpegPlayer::isPlayed() const { return (stateWord() & PLAYER_STATE_PLAYING) != 0; }
bool VXFFmpegPlayer::isPaused() const { return (stateWord() & PLAYER_STATE_PAUSED) != 0; }
bool VXFFmpegPlayer::isClosed() const { return (stateWord() & PLAYER_STATE_CLOSED) != 0; }

double VXFFmpegPlayer::getMediaDuration() const {
    // Stays 0 if the core has no duration to write.
    double duration = 0;
    VexoPlayerGetParameter(PLAYER_PARAM_DURATION, &duration);
    return duration;
}

double VXFFmpegPlayer::getMediaCurTime() const {
    double time = 0;
    VexoPlayerGetParameter(PLAYER_PARAM_CURRENT_TIME, &time);
    return time;
}

void VXFFmpegPlayer::enableLoopFilter(bool enabled) {
    // The core takes parameters by address, so the bool is widened to a 32-bit integer first.
    int32_t flag = enabled ? 1 : 0;
    VexoPlayerSetParameter(PLAYER_PARAM_LOOP_FILTER, &flag);
}

// Only tells the core; the output takes the new track's format later, in switchAudioTrackService,
// when the core's event arrives.
int32_t VXFFmpegPlayer::switchAudioTrack(int32_t index) { return VexoPlayerSwitchAudioTrack(index); }

int32_t VXFFmpegPlayer::setOpenGLVersion(int32_t version) {
    if (version != 1 && version != 2) return -1;
    return VexoPlayerSetOpenGLVersion(version);
}

// Answers 1 when it made the output and 0 when one already exists, so a repeated event does not
// open a second.
int32_t VXFFmpegPlayer::createAudioService() {
    std::lock_guard<std::mutex> guard(m_audioLock);
    if (m_pAudioService) return 0;
    VexoPlayerAudioService(AUDIO_SERVICE_OUTPUT, 0, 0, 0, nullptr);
    auto audio = std::make_unique<VXCoreAudio>();
    audio->start();
    m_pAudioService = std::move(audio);
    return 1;
}

int32_t VXFFmpegPlayer::destroyAudioService() {
    std::unique_ptr<VXCoreAudio> audio;
    {
        std::lock_guard<std::mutex> guard(m_audioLock);
        if (!m_pAudioService) return 0;
        // The core hears of the teardown before the output stops, mirroring the call with 0 made
        // before the output starts.
        VexoPlayerAudioService(AUDIO_SERVICE_OUTPUT, 1, 0, 0, nullptr);
        // Taking the pointer under the lock makes this thread the only one that stops this output;
        // a later caller finds null and returns 0.
        audio = std::move(m_pAudioService);
    }
    // Stopped outside the lock: the stop waits for the output's thread, and a teardown on another thread
    // meanwhile finds no output left to stop or free.
    audio->stop();
    return 0;
}

int32_t VXFFmpegPlayer::switchAudioTrackService() {
    // Holding the lock keeps the output from being taken away by destroyAudioService while its
    // format changes.
    std::lock_guard<std::mutex> guard(m_audioLock);
    if (!m_pAudioService) return 0;
    m_pAudioService->switchAudioUnit();
    return 1;
}

void VXFFmpegPlayer::render(const AVFrame* frame) {
    auto d = delegate();
    if (d && d->respondsToRefreshWithVideoFrameBufferData()) d->refreshWithVideoFrameBufferData(frame);
    // Frames arrive on a core thread, so the delegate reference is handed to the main thread here
    // as in toDelegate; a null one is ignored.
    releaseOnMain(std::move(d));
}

void VXFFmpegPlayer::notifyFinish() {
    if (auto d = delegate()) d->playbackDidFinish();
}

std::shared_ptr<VXFFmpegPlayerDelegate> VXFFmpegPlayer::delegate() const {
    // The lock guards the weak pointer itself, which setDelegate may replace while a core thread
    // reads it. The result is null once the delegate is gone.
    std::lock_guard<std::mutex> guard(m_delegateLock);
    return m_delegate.lock();
}

void VXFFmpegPlayer::setDelegate(std::weak_ptr<VXFFmpegPlayerDelegate> delegate) {
    std::lock_guard<std::mutex> guard(m_delegateLock);
    // Held weakly because the delegate owns this player: a strong reference would form a cycle and
    // neither would be freed.
    m_delegate = std::move(delegate);
}

}  // namespace vexo

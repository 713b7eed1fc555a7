/*
 * Turns client calls into graph messages and graph notifications into client callbacks. Open,
 * Close, Play and Seek store what the nodes need, queue a message and return at once, while Pause
 * also waits until Notify sees NOTIFY_PAUSED. Notifications enter through Notify, which raises a
 * client event, updates the graph or steers a node on the notifying thread. Parameter queries go
 * straight to the nodes and bypass the queue. Callback registrations are shared between threads
 * under m_callbacksLock.
 */
#include "playercore/Core/VexoPlayer.h"

#include <cstring>

extern "C" {
#include <libavutil/frame.h>
}

#include "playercore/Core/AudioFormat.h"
#include "playercore/Core/IoAbort.h"
#include "playercore/Core/MediaObject.h"
#include "playercore/Core/PlayerGraphManager.h"
#include "playercore/Core/PlayerInterfaces.h"

namespace ios_vexo_player {

CVexoPlayer::CVexoPlayer(int* error, CSystemRefClock::TimeSource timeSource) {
    int graphError = 0;
    m_graph = std::make_unique<CPlayerGraphManager>(this, &graphError, std::move(timeSource));
    // FindNode's result is cast to the interface used here; a node that is missing or of another
    // type gives null, so later uses test the pointer.
    m_demuxer = dynamic_cast<IFFmpegDemuxer*>(m_graph->FindNode(CLSID_FFmpegDemuxer));
    m_videoDecoder = dynamic_cast<IFFmpegVideoDecoder*>(m_graph->FindNode(CLSID_FFmpegVideoDecoder));
    m_audioDecoder = dynamic_cast<IFFmpegAudioDecoder*>(m_graph->FindNode(CLSID_FFmpegAudioDecoder));
    m_videoRenderer = dynamic_cast<IVideoRenderer*>(m_graph->FindNode(CLSID_VideoRenderer));
    m_audioRenderer = dynamic_cast<IAudioRenderer*>(m_graph->FindNode(CLSID_AudioRenderer));
    if (error) *error = graphError;
}

CVexoPlayer::~CVexoPlayer() {
    // The graph goes before the callback table: its thread, until it has stopped, and its last close report
    // through this object, whose handlers reach the graph again through m_graph. So the pointer stays set
    // while the graph is taken down (reset() would clear it first).
    delete m_graph.get();
    (void)m_graph.release();
}

void CVexoPlayer::PostMessage(int type, int supersedable, int param1, int param2) {
    m_graph->Post(Message{type, supersedable, param1, param2, 0});
}

int CVexoPlayer::Open(const char* url, double startSeconds, char remote) {
    // The source is stored before the message is queued, so the graph finds it when it handles the
    // load. The 0 returned means only that the request was queued.
    if (m_demuxer) m_demuxer->SetSource(url, startSeconds, remote);
    PostMessage(GRAPH_MSG_LOAD, 0);
    return 0;
}

int CVexoPlayer::Close() {
    // Pending pauses stay queued: each has a caller waiting for its acknowledgement.
    m_graph->PurgeAllButPauses();
    PostMessage(GRAPH_MSG_CLOSE, 0);
    SetIoAbort();
    return 0;
}

int CVexoPlayer::Play() {
    PostMessage(GRAPH_MSG_PLAY, 0);
    return 0;
}

int CVexoPlayer::Seek(double seconds) {
    // The message carries no position; the nodes hold it and must have it before the seek is
    // handled. The video renderer reports the target at once: with a time base of 0.001, 12.5
    // seconds becomes pts 12500, and pictures still arriving from the old position leave it alone
    // until the flush ends.
    if (m_demuxer) m_demuxer->SetStartPosition(seconds);
    if (m_videoRenderer) m_videoRenderer->SetSeekTarget(seconds);
    if (m_audioRenderer) m_audioRenderer->SetSeekPosition(seconds);
    m_graph->Purge(0);
    SetIoAbort();
    PostMessage(GRAPH_MSG_SEEK, 1);
    return 0;
}

int CVexoPlayer::Pause() {
    const Message message{GRAPH_MSG_PAUSE, 0, 0, 0, 0};
    if (m_graph->IsCurrentThread()) {
        // Called from a callback on the graph thread: waiting for the queue would wait for ourselves.
        m_graph->HandlePause(message);
    } else {
        m_graph->Post(message);
    }
    // Both paths end here. Notify sets this event on NOTIFY_PAUSED, so each handled pause has to
    // send that notification or its caller stays blocked.
    m_pauseAck.Wait();
    return 0;
}

int CVexoPlayer::Refresh() {
    ++m_refreshRequests;
    if (m_videoRenderer) m_videoRenderer->Refresh(1);
    return 0;
}

// No preview graph is built: the preview operations answer -1.
int CVexoPlayer::StartPreview(const char*, double, int32_t) { return PLAYER_FAILED; }

int CVexoPlayer::StopPreview() { return PLAYER_FAILED; }

// Accepts every id and changes nothing.
int CVexoPlayer::SetParameter(int32_t, void*) { return 0; }

// The id decides what out must point to: a double for duration, current time and audio sample
// rate, a character buffer for the format name, and an int32_t for the rest. The result is 0 even
// when nothing was written, so a caller should preset the value to notice a missing node, a failed
// query or an unknown id.
int CVexoPlayer::GetParameter(int32_t id, void* out) {
    if (!out) return 0;
    int intValue = 0;
    double doubleValue = 0;
    // The getter runs as this lambda's argument, so intValue is filled before the body reads it. A
    // failed getter leaves the caller's value untouched.
    auto writeInt = [&](int result) {
        if (result == 0) *static_cast<int32_t*>(out) = intValue;
    };
    auto writeDouble = [&](int result) {
        if (result == 0) *static_cast<double*>(out) = doubleValue;
    };
    switch (id) {
        case PLAYER_PARAM_STATE: *static_cast<int32_t*>(out) = m_graph->GetState(); break;
        case PLAYER_PARAM_DURATION:
            if (m_demuxer) writeDouble(m_demuxer->GetDuration(&doubleValue));
            break;
        case PLAYER_PARAM_CURRENT_TIME:
            // Counted from the start of the stream: pts 15000 with start pts 3000 and a time base
            // of 0.001 gives 12 seconds.
            if (m_videoRenderer) writeDouble(m_videoRenderer->GetCurrentTime(&doubleValue));
            break;
        case PLAYER_PARAM_BITRATE:
            if (m_demuxer) writeInt(m_demuxer->GetBitrate(&intValue));
            break;
        case PLAYER_PARAM_FORMAT_NAME:
            // No length is passed, so the caller's buffer must have room for the whole name.
            if (m_demuxer) m_demuxer->GetFormatName(static_cast<char*>(out));
            break;
        case PLAYER_PARAM_AUDIO_CODEC:
            if (m_demuxer) writeInt(m_demuxer->GetAudioCodecId(&intValue));
            break;
        case PLAYER_PARAM_AUDIO_CHANNELS:
            if (m_demuxer) writeInt(m_demuxer->GetAudioChannels(&intValue));
            break;
        case PLAYER_PARAM_AUDIO_TRACK_COUNT:
            if (m_demuxer) writeInt(m_demuxer->GetAudioTrackCount(&intValue));
            break;
        case PLAYER_PARAM_AUDIO_SAMPLE_FORMAT:
            if (m_demuxer) writeInt(m_demuxer->GetAudioSampleFormat(&intValue));
            break;
        case PLAYER_PARAM_AUDIO_SAMPLE_RATE:
            if (m_demuxer) writeDouble(m_demuxer->GetAudioSampleRate(&doubleValue));
            break;
        case PLAYER_PARAM_CURRENT_AUDIO_TRACK:
            if (m_demuxer) writeInt(m_demuxer->GetCurrentAudioTrack(&intValue));
            break;
        case PLAYER_PARAM_VIDEO_WIDTH:
            if (m_videoDecoder) writeInt(m_videoDecoder->GetWidth(&intValue));
            break;
        case PLAYER_PARAM_VIDEO_HEIGHT:
            if (m_videoDecoder) writeInt(m_videoDecoder->GetHeight(&intValue));
            break;
        case PLAYER_PARAM_VIDEO_CODEC:
            if (m_demuxer) writeInt(m_demuxer->GetVideoCodecId(&intValue));
            break;
        case PLAYER_PARAM_FRAME_RATE:
            if (m_demuxer) writeInt(m_demuxer->GetVideoFrameRate(&intValue));
            break;
        default: break;  // the preview state and unknown ids write nothing
    }
    return 0;
}

int CVexoPlayer::RegisterCallback(int32_t eventId, VexoPlayerCallback callback, void* userData, intptr_t reserved) {
    CAutoLock lock(&m_callbacksLock);
    // One registration is kept per event, and a later one replaces it. Registering a null callback
    // silences the event, because Raise skips it.
    m_callbacks[eventId] = CallbackData{eventId, callback, userData, reserved};
    return 0;
}

int CVexoPlayer::GetCallback(int32_t eventId, VexoPlayerCallback* callback, void** userData, intptr_t* reserved) {
    const CallbackData data = GetCallbackData(eventId);
    // An event without a callback fails and leaves the outputs as they were; otherwise each output
    // pointer may be null.
    if (!data.callback) return PLAYER_FAILED;
    if (callback) *callback = data.callback;
    if (userData) *userData = data.userData;
    if (reserved) *reserved = data.reserved;
    return 0;
}

// Returns a copy made under the lock, so the caller can use it after the lock is released. An
// unknown id gets an empty entry with a null callback.
CallbackData CVexoPlayer::GetCallbackData(int eventId) {
    CAutoLock lock(&m_callbacksLock);
    auto it = m_callbacks.find(eventId);
    if (it == m_callbacks.end()) it = m_callbacks.emplace(eventId, CallbackData{eventId, nullptr, nullptr, 0}).first;
    return it->second;
}

// The meaning of a, b and p depends on the command: filling takes the buffer's address in b and
// its size in *p, the output commands take their value in a. Unknown commands and missing
// renderers also answer 0.
int CVexoPlayer::AudioService(int32_t command, int32_t a, int32_t, intptr_t b, int32_t* p) {
    switch (command) {
        case AUDIO_SERVICE_FILL_BUFFER:
            if (m_audioRenderer && b != 0 && p && *p > 0) m_audioRenderer->RenderAudio(reinterpret_cast<uint8_t*>(b), *p);
            break;
        case 1:
            if (m_videoRenderer) m_videoRenderer->Ignore(a, static_cast<int>(b), p);
            break;
        case AUDIO_SERVICE_OUTPUT:
            if (m_audioRenderer) m_audioRenderer->SetOutputStopped(a);
            break;
        case AUDIO_SERVICE_OUTPUT_LATENCY:
            if (m_audioRenderer) m_audioRenderer->SetOutputLatency(a);
            break;
        default: break;
    }
    return 0;
}

int CVexoPlayer::SwitchAudioTrack(int32_t index) {
    if (!m_demuxer || !m_audioDecoder || !m_audioRenderer) return PLAYER_FAILED;
    // Waits until the graph has handled the pause, so the state tested next is the one after it.
    Pause();
    // Without loaded media no reading or decoding thread ever opens its gate: holding them would wait for good.
    if (!(m_graph->GetState() & PLAYER_STATE_LOADED)) return PLAYER_FAILED;
    m_demuxer->LockReading();
    m_audioDecoder->LockDecoding();
    // Once both locks are taken, each failing step must leave through here, or reading and
    // decoding would stay held. Play is not reached, so the player stays paused.
    auto fail = [this] {
        m_demuxer->UnlockReading();
        m_audioDecoder->UnlockDecoding();
        return PLAYER_FAILED;
    };
    if (m_demuxer->SelectAudioTrack(index) != 0) return fail();
    double audioClock = 0;
    m_audioRenderer->GetAudioClock(&audioClock);
    // Refills from the position the audio has reached; the cast drops the fraction, so 1234.7
    // becomes 1234.
    if (m_demuxer->RefillAudioFrom(static_cast<int64_t>(audioClock)) != 0) return fail();
    const AudioFormat format = AudioFormat::Of(*m_demuxer);
    if (m_audioDecoder->ReconnectInput(index) != 0) return fail();
    // The PCM is flushed only if the renderer took the new format, since the test stops at the
    // first failure.
    if (format.ApplyTo(*m_audioRenderer) != 0 || m_audioRenderer->FlushPcm() != 0) return fail();
    // Raises the client event directly, so its handler runs while reading and decoding are still
    // held and before playback resumes.
    Notify(this, NOTIFY_AUDIO_TRACK_SWITCHED, 0, 0, nullptr);
    m_demuxer->UnlockReading();
    m_audioDecoder->UnlockDecoding();
    Play();
    return 0;
}

int CVexoPlayer::SetOpenGLVersion(int32_t version) {
    return m_videoDecoder ? m_videoDecoder->SetOpenGLVersion(version) : PLAYER_FAILED;
}

int CVexoPlayer::Init(float systemVersion, int32_t deviceClass) { return m_graph->Init(systemVersion, deviceClass); }

int CVexoPlayer::AddReceivedBytes(int32_t count) { return m_graph->AddReceivedBytes(count); }

// Hook for a subclass: Notify asks it first and drops a notification that it answers with
// PLAYER_HANDLED.
int CVexoPlayer::FilterEvent(unsigned, unsigned long, unsigned long, void*) { return 0; }

// Runs the callback on the notifying thread with the lock already released, so a handler may
// register callbacks itself. A slow handler delays the sender.
void CVexoPlayer::Raise(int eventId, intptr_t data) {
    const CallbackData registration = GetCallbackData(eventId);
    if (registration.callback) registration.callback(registration.userData, data);
}

int CVexoPlayer::Notify(void*, unsigned type, unsigned long a, unsigned long b, void* c) {
    if (FilterEvent(type, a, b, c) == PLAYER_HANDLED) return 0;
    const auto data = reinterpret_cast<intptr_t>(c);
    switch (type) {
        case NOTIFY_AUDIO_PRESENT: Raise(PLAYER_EVENT_CREATE_AUDIO_SERVICE, data); break;
        case NOTIFY_VIDEO_PRESENT:
        case NOTIFY_VIDEO_SIZE: {
            // Packs a into the low 16 bits and b above them: a = 1920 and b = 1080 give
            // 0x04380780. The client gets the address of this local, which is valid only during
            // the callback.
            int32_t packed = static_cast<int32_t>(a | (b << 16));
            Raise(type == NOTIFY_VIDEO_PRESENT ? PLAYER_EVENT_IGNORED : PLAYER_EVENT_PREPARE_TEXTURE,
                  reinterpret_cast<intptr_t>(&packed));
            break;
        }
        case NOTIFY_FRAME_READY: Raise(PLAYER_EVENT_RENDER_FRAME, data); break;
        case NOTIFY_FRAME_CAPTURED: {
            if (!c) {
                Raise(PLAYER_EVENT_FRAME_CAPTURED, 0);
                break;
            }
            const auto* picture = static_cast<const AVFrame*>(c);
            // Describes the first plane without copying pixels. Both this struct and the plane
            // pointer are meant for use during the callback, so a handler that keeps the picture
            // must copy it.
            CapturedFrame frame{picture->width, picture->height, picture->linesize[0], picture->format,
                                picture->data[0]};
            Raise(PLAYER_EVENT_FRAME_CAPTURED, reinterpret_cast<intptr_t>(&frame));
            break;
        }
        case NOTIFY_RESERVED_8:
        case NOTIFY_PLAYING: break;
        case NOTIFY_LOADED: Raise(PLAYER_EVENT_LOAD_FINISHED, data); break;
        // Releases the caller waiting in Pause; no client event is raised.
        case NOTIFY_PAUSED: m_pauseAck.Set(); break;
        case NOTIFY_UNLOADED: Raise(PLAYER_EVENT_UNLOAD_FINISHED, data); break;
        case NOTIFY_PREVIEW_STARTED: Raise(PLAYER_EVENT_PREVIEW_STARTED, data); break;
        case NOTIFY_PREVIEW_STOPPED: Raise(PLAYER_EVENT_PREVIEW_STOPPED, data); break;
        case NOTIFY_BUFFERING:
            // Queued behind the requests already posted instead of being acted on by the notifying
            // thread.
            PostMessage(GRAPH_MSG_BUFFERING, 0, static_cast<int>(a), static_cast<int>(b));
            break;
        // The code travels as the value itself, not as a pointer to it.
        case NOTIFY_ERROR: Raise(PLAYER_EVENT_ERROR, static_cast<int32_t>(a)); break;
        case NOTIFY_AUDIO_END:
            // The graph keeps the record of both streams, and the client hears of the end only
            // when the graph answers non-zero, here or for the video end below.
            if (m_graph->MarkAudioEnded()) Raise(PLAYER_EVENT_PLAYBACK_FINISHED, data);
            break;
        case NOTIFY_VIDEO_END:
            if (m_graph->MarkVideoEnded()) Raise(PLAYER_EVENT_PLAYBACK_FINISHED, data);
            break;
        case NOTIFY_NO_VIDEO: m_graph->MarkVideoAbsent(); break;
        case NOTIFY_NO_AUDIO: m_graph->MarkAudioAbsent(); break;
        case NOTIFY_AUDIO_STARVED:
            if (m_videoDecoder) m_videoDecoder->DropPackets(static_cast<int>(a));
            break;
        case NOTIFY_PCM_EMPTY:
            if (m_demuxer) m_demuxer->SetParameter(0, static_cast<int>(a));
            break;
        case NOTIFY_PLATFORM_QUERY: Raise(PLAYER_EVENT_PLATFORM_QUERY, data); break;
        case NOTIFY_AUDIO_TRACK_SWITCHED: Raise(PLAYER_EVENT_SWITCH_AUDIO_TRACK, data); break;
        default: return PLAYER_UNRECOGNISED;
    }
    return PLAYER_HANDLED;
}

}  // namespace ios_vexo_player

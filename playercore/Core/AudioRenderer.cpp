#include "playercore/Core/AudioRenderer.h"

#include <algorithm>
#include <cstring>

#include "playercore/Core/ReferenceClock.h"

namespace ios_vexo_player {
namespace {

constexpr long long kAheadMs = 35;
constexpr long long kLateMs = -65;
constexpr long long kJumpMs = 8000;

int BitsPerSample(int format) {
    switch (format) {
        case 0: return 8;
        case 2:
        case 3: return 32;
        case 4: return 64;
        default: return 16;
    }
}

}  // namespace

CAudioRenderer::CAudioRenderer(const _GUID& id, IDependency* owner) : CSink(id, owner), m_pool(owner) {}

CAudioRenderer::~CAudioRenderer() = default;

int CAudioRenderer::SetAudioTimeBase(double value) {
    m_timeBase.store(value);
    return 0;
}

int CAudioRenderer::SetAudioSampleRate(int value) {
    m_sampleRate.store(value);
    return 0;
}

int CAudioRenderer::SetAudioChannels(int value) {
    m_channels.store(value);
    return 0;
}

int CAudioRenderer::SetAudioSampleFormat(int value) {
    m_sampleFormat.store(value);
    return 0;
}

int CAudioRenderer::SetSeekPosition(double seconds) {
    m_seekPosition.store(seconds);
    return 0;
}

int CAudioRenderer::GetAudioClock(double* out) {
    if (!out) return PLAYER_FAILED;
    *out = static_cast<double>(m_audioClock.load());
    return 0;
}

int CAudioRenderer::SetOutputLatency(int milliseconds) {
    // Anything beyond a few seconds is no sound device's latency. It is below 0 for an output without a
    // buffer that pulled late: the sound then stands for a time already past.
    m_outputLatencyMs.store(std::clamp(milliseconds, -5000, 5000));
    return 0;
}

int CAudioRenderer::BeginSeek(double seconds) {
    CAutoLock lock(&m_seekLock);
    m_seekPending = 1;
    m_seekTarget.store(static_cast<int64_t>(seconds));
    return 0;
}

int CAudioRenderer::SetOutputStopped(int stopped) {
    m_outputStopped.store(stopped);
    if (stopped) m_wake.Set();
    return 0;
}

int CAudioRenderer::SetFollowClock(int follow) {
    m_followClock.store(follow ? 1 : 0);
    return 0;
}

int CAudioRenderer::FlushPcm() {
    // Under the renderer lock: a fill in flight ends first (it stops once playback has paused). A fill that
    // went on past the flush would take the bytes of the sample it holds off the count of the sound queued
    // after the flush, and the end of the audio would then come while sound is still queued.
    CAutoLock lock(this);
    m_pool.ResetAll();
    return 0;
}

int CAudioRenderer::Load() {
    m_abort.store(0);
    m_ticksPerByte.store(0);
    m_sampleRate.store(0);
    m_channels.store(0);
    return CSink::Load();
}

int CAudioRenderer::Play() {
    const int rate = m_sampleRate.load();
    const int channels = m_channels.load();
    const double timeBase = m_timeBase.load();
    double ticksPerByte = 0;
    if (rate > 0 && channels > 0 && timeBase > 0) {
        const int bytesPerSecond = rate * BitsPerSample(m_sampleFormat.load()) / 8 * channels;
        ticksPerByte = 1.0 / bytesPerSecond / timeBase;
    }
    m_ticksPerByte.store(ticksPerByte);
    return CSink::Play();
}

int CAudioRenderer::Pause() {
    const int result = CSink::Pause();
    // A fill waiting for sound stops at once.
    m_wake.Set();
    return result;
}

int CAudioRenderer::BeginFlush() {
    CSink::BeginFlush();
    m_wake.Set();
    // Held until EndFlush: the audio output waits while the seek is under way.
    Lock();
    m_pool.ResetAll();
    return 0;
}

int CAudioRenderer::EndFlush() {
    {
        CAutoLock lock(&m_seekLock);
        m_seekPending = 0;
    }
    Unlock();
    return CSink::EndFlush();
}

int CAudioRenderer::Stop() {
    CSink::Stop();
    m_wake.Set();
    return 0;
}

int CAudioRenderer::Close() {
    m_abort.store(1);
    m_outputStopped.store(0);
    m_wake.Set();
    {
        CAutoLock lock(this);
        m_pool.ResetAll();
    }
    {
        CAutoLock lock(&m_seekLock);
        m_seekPending = 0;
    }
    return CSink::Close();
}

int CAudioRenderer::QueryInterface(const _GUID& requester, void** out) {
    if (!out) return PLAYER_FAILED;
    *out = requester == CLSID_FFmpegAudioDecoder ? static_cast<ISamplePool*>(&m_pool) : nullptr;
    return 0;
}

bool CAudioRenderer::IsPlaying() { return (GetState() & PLAYER_STATE_PLAYING) != 0; }

bool CAudioRenderer::DecoderEnded() {
    CMediaObject* decoder = Upstream().empty() ? nullptr : Upstream().front();
    return decoder && decoder->IsEndOfStream();
}

void CAudioRenderer::EndOfAudio() {
    if (MarkEndOfStream()) Notify(NOTIFY_AUDIO_END, 0, 0, nullptr);
}

int CAudioRenderer::RenderAudio(uint8_t* buffer, int length) {
    if (!buffer || length <= 0) return PLAYER_FAILED;
    CAutoLock lock(this);
    const int state = GetState();
    if (state & PLAYER_STATE_BUFFERING) {
        std::memset(buffer, 0, static_cast<size_t>(length));
        return 0;
    }
    if (!(state & PLAYER_STATE_PLAYING)) {
        std::memset(buffer, 0, static_cast<size_t>(length));
        return PLAYER_FAILED;
    }
    if (DecoderEnded() && m_pool.Count() < length) {
        EndOfAudio();
        std::memset(buffer, 0, static_cast<size_t>(length));
        return PLAYER_FAILED;
    }
    FillBuffer(buffer, length);
    IReferenceClock* clock = Clock();
    while (clock && !clock->IsStarted()) {
        if (IsFlushing() || m_abort.load() || m_outputStopped.load() || !IsPlaying()) break;
        m_wake.Wait(10000);
    }
    if (m_outputStopped.load()) std::memset(buffer, 0, static_cast<size_t>(length));
    return 0;
}

int64_t CAudioRenderer::AudioClockPosition(const CMediaSample& sample) {
    const auto position =
        sample.timeStamp + static_cast<int64_t>(static_cast<double>(sample.cursor - sample.payload) * m_ticksPerByte.load());
    CAutoLock lock(&m_seekLock);
    if (!m_seekPending) m_audioClock.store(position);
    return position;
}

void CAudioRenderer::FillBuffer(uint8_t* buffer, int length) {
    int filled = 0;
    bool check = m_followClock.load() != 0;
    IReferenceClock* clock = Clock();
    if (check && clock && !clock->IsStarted()) {
        // Playback time has not begun (its start waits for the first picture): all sound lies ahead.
        std::memset(buffer, 0, static_cast<size_t>(length));
        return;
    }
    while (filled < length) {
        // A pause ends the fill with silence: a paused player hands out no more sound.
        if (IsFlushing() || m_abort.load() || !IsPlaying()) break;
        CMediaSample sample;
        if (m_pool.GetFilled(&sample) != 0) {
            if (DecoderEnded() || m_outputStopped.load()) break;
            m_wake.Wait(3000);
            continue;
        }
        SampleTaken();
        m_audioClock.store(sample.timeStamp);
        const int left = static_cast<int>(sample.dataLength - (sample.cursor - sample.payload));
        if (check) {
            const int64_t position = AudioClockPosition(sample);
            const long long lead =
                static_cast<long long>(static_cast<double>(position - sample.syncStart) * m_timeBase.load() * 1000.0) -
                (clock ? clock->GetTime() + m_outputLatencyMs.load() : 0);
            if (lead > kAheadMs) {
                std::memset(buffer, 0, static_cast<size_t>(length));
                if (lead <= kJumpMs) return;
                // A time-stamp jump: the rest of this sample is dropped and the next plays unchecked.
                m_pool.Consume(left);
                m_pool.Release(sample);
                check = false;
                continue;
            }
            if (lead < kLateMs) {
                const int drop = std::min(length, left);
                m_pool.Consume(drop);
                sample.cursor += drop;
                if (drop == left)
                    m_pool.Release(sample);
                else
                    m_pool.Update(sample);
                continue;
            }
        }
        const int need = length - filled;
        if (left > need) {
            std::memcpy(buffer + filled, sample.cursor, static_cast<size_t>(need));
            sample.cursor += need;
            m_pool.Update(sample);
            m_pool.Consume(need);
            filled = length;
        } else {
            std::memcpy(buffer + filled, sample.cursor, static_cast<size_t>(left));
            m_pool.Release(sample);
            m_pool.Consume(left);
            filled += left;
            check = false;
        }
    }
    if (filled < length) std::memset(buffer + filled, 0, static_cast<size_t>(length - filled));
}

}  // namespace ios_vexo_player

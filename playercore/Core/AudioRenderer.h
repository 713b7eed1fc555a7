#pragma once
// The audio sink of the player graph. It owns the PCM pool the audio decoder fills and has no thread:
// the platform's audio output pulls PCM through RenderAudio. While filling, it keeps the sound in step
// with the reference clock (silence while the sound is ahead, late sound dropped), keeps the audio clock
// (the time stamp of the sound last handed out) and reports the end of the audio.
#include <atomic>
#include <cstdint>

#include "playercore/Core/Event.h"
#include "playercore/Core/Lock.h"
#include "playercore/Core/MediaObject.h"
#include "playercore/Core/PcmPool.h"
#include "playercore/Core/PlayerInterfaces.h"

namespace ios_vexo_player {

class CAudioRenderer : public CLock, public CSink, public IAudioRenderer, public IRendererPacing {
public:
    CAudioRenderer(const _GUID& id, IDependency* owner);
    ~CAudioRenderer() override;

    // IAudioRenderer
    int SetAudioTimeBase(double value) override;
    int SetAudioSampleRate(int value) override;
    int SetAudioChannels(int value) override;
    int SetAudioSampleFormat(int value) override;
    int SetSeekPosition(double seconds) override;
    int GetAudioClock(double* out) override;
    int BeginSeek(double seconds) override;
    int SetOutputStopped(int stopped) override;
    int SetOutputLatency(int milliseconds) override;
    int RenderAudio(uint8_t* buffer, int length) override;
    int FlushPcm() override;

    // IRendererPacing
    int SetFollowClock(int follow) override;

    // Graph node
    int Load() override;
    int Play() override;
    int Pause() override;
    int BeginFlush() override;
    int EndFlush() override;
    int Stop() override;
    int Close() override;
    int QueryInterface(const _GUID& requester, void** out) override;

    CPcmPool& Pool() { return m_pool; }
    double TicksPerByte() const { return m_ticksPerByte.load(); }
    // Milliseconds between handing sound out and hearing it, as the output last reported.
    int OutputLatency() const { return m_outputLatencyMs.load(); }

protected:
    // Called on the output's thread each time the fill takes a sample off the pool, before using it.
    virtual void SampleTaken() {}

private:
    void FillBuffer(uint8_t* buffer, int length);
    int64_t AudioClockPosition(const CMediaSample& sample);
    void EndOfAudio();
    bool DecoderEnded();
    bool IsPlaying();

    std::atomic<int> m_abort{0};
    std::atomic<int> m_outputStopped{0};
    std::atomic<int> m_outputLatencyMs{0};
    std::atomic<double> m_timeBase{0};
    std::atomic<double> m_seekPosition{0};
    CEvent m_wake;
    std::atomic<double> m_ticksPerByte{0};
    std::atomic<int> m_sampleRate{0};
    std::atomic<int> m_channels{0};
    std::atomic<int> m_sampleFormat{0};
    std::atomic<int64_t> m_seekTarget{0};
    std::atomic<int64_t> m_audioClock{0};
    CPcmPool m_pool;
    int m_seekPending = 0;
    CLock m_seekLock;
    std::atomic<int> m_followClock{1};
};

}  // namespace ios_vexo_player

#pragma once
// The audio output the player's client drives: opened with the PCM format the core delivers, it pulls
// PCM through a callback on a thread of its own. The program adapts the platform's audio output unit to
// this; CPullAudioOutput serves headless runs and tests.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace ios_vexo_player {

struct AudioOutputFormat {
    int sampleRate = 0;
    int channels = 0;
    // Signed interleaved samples.
    int bitsPerSample = 16;
};

class IAudioOutput {
public:
    // Fills `length` bytes of `buffer`.
    using PullCallback = std::function<void(uint8_t* buffer, int length)>;

    virtual ~IAudioOutput() = default;
    // -1 for a format it cannot play.
    virtual int Open(const AudioOutputFormat& format, PullCallback pull) = 0;
    virtual int Start() = 0;
    virtual int Stop() = 0;
    // Frames pulled since Open.
    virtual int64_t SampleTime() = 0;
};

// Pulls `framesPerPull` frames at a time on its own thread. With a pace clock (milliseconds) it pulls no
// faster than that clock runs, keeping at most `leadMs` ahead of it; without one it pulls back to back.
// PullOnce pulls on the caller's thread instead (an output that is not started).
class CPullAudioOutput : public IAudioOutput {
public:
    using PaceClock = std::function<long long()>;
    using Sink = std::function<void(const uint8_t* data, int length)>;

    explicit CPullAudioOutput(int framesPerPull = 1024, PaceClock pace = nullptr, long long leadMs = 20);
    ~CPullAudioOutput() override;

    int Open(const AudioOutputFormat& format, PullCallback pull) override;
    int Start() override;
    int Stop() override;
    int64_t SampleTime() override { return m_frames.load(); }

    // Receives every pulled buffer (set before Start).
    void SetSink(Sink sink);
    int PullOnce();
    AudioOutputFormat Format() const { return m_format; }
    int BytesPerPull() const;

private:
    void Run();

    int m_framesPerPull;
    PaceClock m_pace;
    long long m_leadMs;
    AudioOutputFormat m_format;
    PullCallback m_pull;
    Sink m_sink;
    std::mutex m_pullLock;
    std::vector<uint8_t> m_buffer;
    std::atomic<int64_t> m_frames{0};
    std::atomic<bool> m_running{false};
    std::thread m_thread;
};

// Writes a WAV file (PCM, signed little-endian) of `pcm`; false when the file cannot be written.
bool WriteWavFile(const char* path, const AudioOutputFormat& format, const std::vector<uint8_t>& pcm);

}  // namespace ios_vexo_player

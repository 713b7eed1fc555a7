#pragma once
// The audio output unit: it pulls PCM from a render callback on its own thread, paced by the Clock at the
// stream format's sample rate, and hands what it pulled to a sink (nothing by default, or a WAV file).
// Under the virtual clock it pulls exactly the frames that the advanced time is worth.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace platform {

// The platform's 40-byte stream description.
struct AudioStreamBasicDescription {
    double mSampleRate = 0;
    std::uint32_t mFormatID = 0;
    std::uint32_t mFormatFlags = 0;
    std::uint32_t mBytesPerPacket = 0;
    std::uint32_t mFramesPerPacket = 0;
    std::uint32_t mBytesPerFrame = 0;
    std::uint32_t mChannelsPerFrame = 0;
    std::uint32_t mBitsPerChannel = 0;
    std::uint32_t mReserved = 0;
};
static_assert(sizeof(AudioStreamBasicDescription) == 40);

inline constexpr std::uint32_t kAudioFormatLinearPCM = 0x6C70636D;  // 'lpcm'
inline constexpr std::uint32_t kAudioFormatFlagIsFloat = 1u << 0;
inline constexpr std::uint32_t kAudioFormatFlagIsSignedInteger = 1u << 2;
inline constexpr std::uint32_t kAudioFormatFlagIsPacked = 1u << 3;

struct AudioTimeStamp {
    double mSampleTime = 0;
    std::uint64_t mHostTime = 0;  // nanoseconds of the Clock
    std::uint32_t mFlags = 0;
};
inline constexpr std::uint32_t kAudioTimeStampSampleTimeValid = 1u << 0;
inline constexpr std::uint32_t kAudioTimeStampHostTimeValid = 1u << 1;

struct AudioBuffer {
    std::uint32_t mNumberChannels = 0;
    std::uint32_t mDataByteSize = 0;
    void* mData = nullptr;
};
struct AudioBufferList {
    std::uint32_t mNumberBuffers = 0;
    AudioBuffer mBuffers[1];
};

using AudioRenderCallback = std::int32_t (*)(void* inRefCon, std::uint32_t* ioActionFlags,
                                             const AudioTimeStamp* inTimeStamp, std::uint32_t inBusNumber,
                                             std::uint32_t inNumberFrames, AudioBufferList* ioData);

// Status codes (the platform's numbering).
inline constexpr std::int32_t kAudioNoErr = 0;
inline constexpr std::int32_t kAudioUnitErr_InvalidProperty = -10879;
inline constexpr std::int32_t kAudioUnitErr_FormatNotSupported = -10868;
inline constexpr std::int32_t kAudioUnitErr_Uninitialized = -10867;
inline constexpr std::int32_t kAudioUnitErr_InvalidElement = -10877;

enum AudioUnitScope : std::uint32_t {
    kAudioUnitScope_Global = 0,
    kAudioUnitScope_Input = 1,
    kAudioUnitScope_Output = 2
};

// Where pulled PCM goes.
class AudioSink {
public:
    virtual ~AudioSink() = default;
    virtual bool open(const AudioStreamBasicDescription& format) = 0;
    virtual void write(const void* bytes, std::size_t length) = 0;
    virtual void close() = 0;
    // Seconds until what was written last is heard (a device's buffer); 0 for files and silence.
    virtual double latency() const { return 0; }
    // A device plays from a buffer of its own, so a late pull shows in its latency. A sink without one
    // (a file) takes each slice for the time the unit paced it at, however late the pull.
    virtual bool hasDeviceBuffer() const { return false; }
};

// Writes a RIFF/WAVE file (PCM or IEEE float); the sizes in the header are fixed up on close.
class WAVFileSink : public AudioSink {
public:
    explicit WAVFileSink(std::string path) : _path(std::move(path)) {}
    ~WAVFileSink() override;
    bool open(const AudioStreamBasicDescription& format) override;
    void write(const void* bytes, std::size_t length) override;
    void close() override;
    const std::string& path() const { return _path; }

private:
    std::string _path;
    std::FILE* _file = nullptr;
    std::uint64_t _dataBytes = 0;
};

class AudioOutputUnit {
public:
    // The output component; nullptr when output is switched off (setOutputAvailable(false)).
    static std::unique_ptr<AudioOutputUnit> create();
    static void setOutputAvailable(bool available);
    // The sink that units created from now on start with (a program sets it to a WAV file); none by
    // default and after a reset of the singletons.
    static void setDefaultSink(std::shared_ptr<AudioSink> sink);
    static std::shared_ptr<AudioSink> defaultSink();
    // Makes each new unit's own sink (a device stream cannot be shared between units); set, it comes
    // before the default sink. None by default and after a reset of the singletons.
    static void setDefaultSinkFactory(std::function<std::shared_ptr<AudioSink>()> factory);
    ~AudioOutputUnit();

    std::int32_t setEnableIO(AudioUnitScope scope, std::uint32_t element, bool enabled);
    // The format the callback produces: linear PCM, 1 frame per packet, packed, 8/16/32-bit integers or
    // 32/64-bit floats, 1 to 8 channels, 1 Hz to 384 kHz.
    std::int32_t setStreamFormat(const AudioStreamBasicDescription& format);
    AudioStreamBasicDescription streamFormat() const;
    std::int32_t setRenderCallback(AudioRenderCallback callback, void* refCon);
    void setMaximumFramesPerSlice(std::uint32_t frames);  // frames per pull, 1024 by default
    void setSink(std::shared_ptr<AudioSink> sink);        // before start; none means silence is discarded
    bool hasSink() const {
        std::lock_guard l(_mutex);
        return _sink != nullptr;
    }

    std::int32_t initialize();
    std::int32_t uninitialize();
    std::int32_t start();  // starts the pulling thread
    std::int32_t stop();   // stops it and waits for the callback in progress
    bool isRunning() const { return _running; }

    // Frames pulled since the unit was initialized.
    double sampleTime() const { return static_cast<double>(_framesPulled.load()); }
    std::uint64_t renderCount() const { return _renders.load(); }
    // How long sound pulled now takes to be heard: the sink's latency (0 without a device).
    double outputLatency() const;

private:
    AudioOutputUnit() = default;
    void pullLoop(double startClock);
    void pull(std::uint32_t frames, double clockTime);

    mutable std::mutex _mutex;
    AudioStreamBasicDescription _format{};
    bool _formatSet = false;
    bool _outputEnabled = true;
    bool _initialized = false;
    AudioRenderCallback _callback = nullptr;
    void* _refCon = nullptr;
    std::uint32_t _slice = 1024;
    std::shared_ptr<AudioSink> _sink;
    std::atomic<bool> _running{false};
    std::atomic<std::uint64_t> _framesPulled{0};
    std::atomic<std::uint64_t> _renders{0};
    std::thread _thread;
    std::vector<std::uint8_t> _buffer;
    struct LoopHandle;
    std::shared_ptr<LoopHandle> _loop;
};

}  // namespace platform

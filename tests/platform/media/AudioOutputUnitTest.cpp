/*
 * Plays counted samples through audio output units and checks how many frames each unit asks for,
 * what its sink receives and which calls it refuses. A render callback fills each slice and logs
 * it in a small struct passed as refCon, and a mutex guards that log because the test reads it as
 * well. Most tests move time with advance(), wait with runUntil() for sampleTime() to reach the
 * expected frame count, and stop the unit before they read the log or the file. The usual order is
 * format, callback, sink, initialize(), start(). One test runs on the real clock instead and
 * measures elapsed time.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Singletons.h"
#include "platform/media/AudioOutputUnit.h"
#include "tests/support/KesuTest.h"

using namespace platform;

namespace {

// Builds a packed, interleaved linear PCM description. It does no checking, so the tests also use
// it to make formats the unit has to refuse, such as a rate or channel count of 0.
AudioStreamBasicDescription pcm(double rate, std::uint32_t channels, std::uint32_t bits, bool isFloat) {
    AudioStreamBasicDescription f;
    f.mSampleRate = rate;
    f.mFormatID = kAudioFormatLinearPCM;
    f.mFormatFlags = isFloat ? (kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked)
                             : (kAudioFormatFlagIsSignedInteger | kAudioFormatFlagIsPacked);
    f.mFramesPerPacket = 1;
    f.mChannelsPerFrame = channels;
    f.mBitsPerChannel = bits;
    // With one frame per packet both sizes are the same: 2 channels of 16 bits give 4 bytes, 6
    // channels of 32 bits give 24.
    f.mBytesPerFrame = f.mBytesPerPacket = bits * channels / 8;
    return f;
}

// Fills each request with a running 16-bit counter and keeps a copy of everything it produced.
struct CounterSource {
    // Guards the three fields below, which render() changes while the unit is running.
    std::mutex mutex;
    std::vector<std::int16_t> produced;
    // Carries on from slice to slice, so a lost, repeated or reordered slice shows up as a break
    // in the count. It wraps at 16 bits: the 131072 samples of the first test run through the
    // 65536 values twice.
    std::int16_t next = 0;
    std::vector<double> sampleTimes;

    // Static, so that it fits the plain function pointer the unit takes; the object itself comes
    // back through refCon. It returns 0 to report success.
    static std::int32_t render(void* refCon, std::uint32_t*, const AudioTimeStamp* stamp, std::uint32_t,
                               std::uint32_t frames, AudioBufferList* data) {
        auto* self = static_cast<CounterSource*>(refCon);
        std::lock_guard l(self->mutex);
        self->sampleTimes.push_back(stamp->mSampleTime);
        auto* samples = static_cast<std::int16_t*>(data->mBuffers[0].mData);
        std::size_t count = static_cast<std::size_t>(frames) * data->mBuffers[0].mNumberChannels;
        // The buffer has to be exactly as large as the request: 1024 stereo frames are 2048
        // samples, so 4096 bytes.
        EXPECT_EQ(data->mBuffers[0].mDataByteSize, count * 2);
        for (std::size_t i = 0; i < count; ++i) {
            samples[i] = self->next++;
            self->produced.push_back(samples[i]);
        }
        return 0;
    }
};

using AudioOutputUnitTest = KesuTest;

// Compares the sound at both ends: the samples the callback produced must be found unchanged
// behind the header of the WAV file, and the time stamps must follow one another without a gap.
TEST_F(AudioOutputUnitTest, PullsTheFramesVirtualTimeIsWorthAndTheWAVSinkKeepsThem) {
    auto unit = AudioOutputUnit::create();
    ASSERT_TRUE(unit);
    CounterSource source;
    ASSERT_EQ(unit->setStreamFormat(pcm(44100, 2, 16, false)), kAudioNoErr);
    ASSERT_EQ(unit->setRenderCallback(&CounterSource::render, &source), kAudioNoErr);
    std::string wav = home() + "/out.wav";
    unit->setSink(std::make_shared<WAVFileSink>(wav));
    ASSERT_EQ(unit->initialize(), kAudioNoErr);
    ASSERT_EQ(unit->start(), kAudioNoErr);

    // 1 s at 44100 Hz in slices of 1024 frames: 43 whole slices are due.
    advance(1.0);
    EXPECT_TRUE(runUntil([&] { return unit->sampleTime() >= 43 * 1024; }));
    // The wait ends as soon as the count is reached or passed, so this exact comparison is what
    // catches a unit that pulls more than the clock allows.
    EXPECT_EQ(unit->sampleTime(), 43 * 1024);
    // The first second left 68 frames over (44100 - 43 * 1024). They still count: 68 + 22050 =
    // 22118 frames give 21 more slices, which makes 64.
    advance(0.5);  // 66150 frames in all: 64 slices
    EXPECT_TRUE(runUntil([&] { return unit->sampleTime() >= 64 * 1024; }));
    EXPECT_EQ(unit->sampleTime(), 64 * 1024);
    ASSERT_EQ(unit->stop(), kAudioNoErr);
    // Stopping neither resets the position nor pulls another slice.
    EXPECT_EQ(unit->sampleTime(), 64 * 1024);
    {
        std::lock_guard l(source.mutex);
        // Each stamp is the position of the slice's first frame: 0, 1024, 2048 and so on. The size
        // is asserted first, so the loop runs over exactly 64 of them.
        ASSERT_EQ(source.sampleTimes.size(), 64u);
        for (std::size_t i = 0; i < source.sampleTimes.size(); ++i)
            EXPECT_EQ(source.sampleTimes[i], i * 1024.0);
    }

    std::ifstream in(wav, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), {});
    // A 44-byte header and 64 * 1024 frames of 4 bytes: 262188 bytes. This is an assertion because
    // the reads below index into the vector unchecked.
    ASSERT_EQ(bytes.size(), 44u + 64 * 1024 * 4);
    // WAV fields are little-endian, so the lowest byte comes first.
    auto u32 = [&](std::size_t at) {
        return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | bytes[at + 3] << 24;
    };
    auto u16 = [&](std::size_t at) { return bytes[at] | bytes[at + 1] << 8; };
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
    // The RIFF size leaves out its own 8-byte preamble, hence 36 and not 44 on top of the sample
    // data.
    EXPECT_EQ(u32(4), 36u + 64 * 1024 * 4);
    EXPECT_EQ(u16(20), 1);       // PCM
    EXPECT_EQ(u16(22), 2);       // channels
    EXPECT_EQ(u32(24), 44100u);  // rate
    EXPECT_EQ(u16(32), 4);       // block align
    EXPECT_EQ(u32(40), 64u * 1024 * 4);
    // Two samples per frame. The copy below takes the file's bytes as they are, which gives the
    // right values on a little-endian host.
    std::vector<std::int16_t> written(64 * 1024 * 2);
    std::memcpy(written.data(), bytes.data() + 44, written.size() * 2);
    EXPECT_EQ(written, source.produced);
}

// What the unit reports as its latency from within each pull, after the clock moved three slices at once.
struct LatencySource {
    // Not owned. It must be set before start(), because render() dereferences it on the first
    // pull.
    AudioOutputUnit* unit = nullptr;
    std::mutex mutex;
    std::vector<double> seen;
    static std::int32_t render(void* refCon, std::uint32_t*, const AudioTimeStamp*, std::uint32_t,
                               std::uint32_t, AudioBufferList*) {
        auto* self = static_cast<LatencySource*>(refCon);
        std::lock_guard l(self->mutex);
        // Asks the unit from inside its own pull, so outputLatency() has to be callable while a
        // render is going on. The buffer is left as it came.
        self->seen.push_back(self->unit->outputLatency());
        return 0;
    }
};

// A device with sound of its own buffered.
class BufferedDevice : public AudioSink {
public:
    bool open(const AudioStreamBasicDescription&) override { return true; }
    void write(const void*, std::size_t) override {}
    void close() override {}
    // Together with hasDeviceBuffer() this gives the second case below its constant 0.05 s,
    // however late a pull comes.
    double latency() const override { return 0.05; }
    bool hasDeviceBuffer() const override { return true; }
};

// Makes three slices due in a single step of the clock, then compares the latency seen in each
// pull. A file sink yields negative values, for sound that was due earlier than now; a device with
// its own buffer yields that buffer's delay.
TEST_F(AudioOutputUnitTest, LatePullsOfAFileStandForTheTimeTheyWereDueAtAndADeviceReportsItsBuffer) {
    const double slice = 1024.0 / 44100;
    struct Case {
        std::shared_ptr<AudioSink> sink;
        std::vector<double> expected;
    };
    // A slice lasts about 23.2 ms. With the clock at three slices, the first pull stands for the
    // moment one slice had passed, so it is two slices late (-46.4 ms), the second is one late,
    // and the third is on time.
    for (const Case& c : {Case{std::make_shared<WAVFileSink>(home() + "/late.wav"), {-2 * slice, -slice, 0}},
                          Case{std::make_shared<BufferedDevice>(), {0.05, 0.05, 0.05}}}) {
        auto unit = AudioOutputUnit::create();
        ASSERT_TRUE(unit);
        LatencySource source;
        source.unit = unit.get();
        ASSERT_EQ(unit->setStreamFormat(pcm(44100, 2, 16, false)), kAudioNoErr);
        ASSERT_EQ(unit->setRenderCallback(&LatencySource::render, &source), kAudioNoErr);
        unit->setSink(c.sink);
        ASSERT_EQ(unit->initialize(), kAudioNoErr);
        EXPECT_EQ(unit->outputLatency(), c.sink->latency());  // nothing pulled yet
        ASSERT_EQ(unit->start(), kAudioNoErr);
        // The extra nanosecond keeps rounding in 3 * slice from leaving the third slice just short
        // of due.
        advance(3 * slice + 1e-9);
        EXPECT_TRUE(runUntil([&] { return unit->sampleTime() >= 3 * 1024; }));
        ASSERT_EQ(unit->stop(), kAudioNoErr);
        // Declared after source, so the lock is released before the mutex it holds is destroyed at
        // the end of the pass.
        std::lock_guard l(source.mutex);
        ASSERT_EQ(source.seen.size(), c.expected.size());
        for (std::size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_NEAR(source.seen[i], c.expected[i], 1e-6) << i;
    }
}

// Runs through accepted and refused formats, then takes one unit through its states: start() fails
// before initialize(), and repeated start() and stop() calls succeed.
TEST_F(AudioOutputUnitTest, FormatsAndLifecycle) {
    struct Case {
        AudioStreamBasicDescription format;
        std::int32_t status;
    } cases[] = {
        {pcm(44100, 2, 16, false), kAudioNoErr},
        {pcm(48000, 6, 32, true), kAudioNoErr},
        {pcm(22050, 1, 64, true), kAudioNoErr},
        {pcm(8000, 1, 8, false), kAudioNoErr},
        {pcm(44100, 2, 24, false), kAudioUnitErr_FormatNotSupported},
        {pcm(0, 2, 16, false), kAudioUnitErr_FormatNotSupported},
        {pcm(44100, 0, 16, false), kAudioUnitErr_FormatNotSupported},
    };
    // A new unit for each format, so that no result depends on a format set before it.
    for (const auto& c : cases) {
        auto unit = AudioOutputUnit::create();
        EXPECT_EQ(unit->setStreamFormat(c.format), c.status)
            << c.format.mChannelsPerFrame << "x" << c.format.mBitsPerChannel;
    }
    auto f = pcm(44100, 2, 16, false);
    // 8 bytes contradict 2 channels of 16 bits, which need 4. A description whose sizes disagree
    // is refused even though rate, channels and bits are fine.
    f.mBytesPerFrame = 8;
    auto unit = AudioOutputUnit::create();
    EXPECT_EQ(unit->setStreamFormat(f), kAudioUnitErr_FormatNotSupported);
    f.mFormatID = 0;
    // A refused format does not spoil the unit: it still takes a good one.
    EXPECT_EQ(unit->setStreamFormat(pcm(44100, 2, 16, false)), kAudioNoErr);
    EXPECT_EQ(unit->start(), kAudioUnitErr_Uninitialized);
    // Element 1 of the input scope is the recording side and element 0 of the output scope the
    // playing side, as is usual for I/O units.
    EXPECT_EQ(unit->setEnableIO(kAudioUnitScope_Input, 1, false), kAudioNoErr);
    EXPECT_EQ(unit->setEnableIO(kAudioUnitScope_Output, 0, true), kAudioNoErr);
    ASSERT_EQ(unit->initialize(), kAudioNoErr);
    EXPECT_EQ(unit->start(), kAudioNoErr);
    EXPECT_EQ(unit->start(), kAudioNoErr);  // a second start does nothing
    EXPECT_TRUE(unit->isRunning());
    EXPECT_EQ(unit->stop(), kAudioNoErr);
    EXPECT_EQ(unit->stop(), kAudioNoErr);
    EXPECT_FALSE(unit->isRunning());
    unit.reset();  // destroying a unit that ran is safe

    // The switch is static and outlasts this test, so it is turned back on below; otherwise
    // create() would go on returning null.
    AudioOutputUnit::setOutputAvailable(false);
    EXPECT_EQ(AudioOutputUnit::create(), nullptr);
    AudioOutputUnit::setOutputAvailable(true);
}

// Uses plain TEST without the fixture and picks its clock itself. It checks that the unit is paced
// by real time and does not run ahead as fast as the callback can answer.
TEST(AudioOutputUnitRealClockTest, PullsAtTheStreamRateOnTheRealClock) {
    Clock::useRealClock();
    auto unit = AudioOutputUnit::create();
    CounterSource source;
    ASSERT_EQ(unit->setStreamFormat(pcm(8000, 1, 16, false)), kAudioNoErr);
    unit->setMaximumFramesPerSlice(80);  // 10 ms slices
    unit->setRenderCallback(&CounterSource::render, &source);
    ASSERT_EQ(unit->initialize(), kAudioNoErr);
    double start = Clock::realNow();
    ASSERT_EQ(unit->start(), kAudioNoErr);
    while (unit->sampleTime() < 800 && Clock::realNow() - start < 5) std::this_thread::yield();
    // The loop above gives up after 5 seconds, so a unit that never pulls fails the checks below
    // instead of hanging.
    double elapsed = Clock::realNow() - start;
    unit->stop();
    // 800 frames are 100 ms of sound: they cannot arrive sooner than that.
    EXPECT_GE(unit->sampleTime(), 800);
    // A little under the nominal 0.1 s, to allow for slack in timing.
    EXPECT_GE(elapsed, 0.09);
}

}  // namespace

namespace {

// Logs the byte size of each request, which tells which stream format was in force for that pull.
struct SizeLog {
    std::mutex mutex;
    std::vector<std::uint32_t> bytes;
    static std::int32_t render(void* refCon, std::uint32_t*, const AudioTimeStamp*, std::uint32_t,
                               std::uint32_t, AudioBufferList* data) {
        auto* self = static_cast<SizeLog*>(refCon);
        std::lock_guard l(self->mutex);
        self->bytes.push_back(data->mBuffers[0].mDataByteSize);
        return 0;
    }
};

// Changes rate, channel count and sample type on a running unit and checks that time already
// played keeps its old rate.
TEST_F(AudioOutputUnitTest, FormatSwitchesWhileRunning) {
    auto unit = AudioOutputUnit::create();
    SizeLog log;
    ASSERT_EQ(unit->setStreamFormat(pcm(1024, 2, 16, false)), kAudioNoErr);  // one slice per second
    unit->setRenderCallback(&SizeLog::render, &log);
    ASSERT_EQ(unit->initialize(), kAudioNoErr);
    ASSERT_EQ(unit->start(), kAudioNoErr);
    advance(2.0);
    EXPECT_TRUE(runUntil([&] { return unit->sampleTime() >= 2048; }));
    ASSERT_EQ(unit->setStreamFormat(pcm(2048, 6, 32, true)), kAudioNoErr);  // two slices per second
    // At 2048 Hz each of these seconds is worth two slices of 1024 frames, so four join the two
    // already pulled.
    advance(1.0);
    advance(1.0);
    // Two slices at the old rate, then two per second at the new one from t = 2 s.
    EXPECT_TRUE(runUntil([&] { return unit->sampleTime() >= 6 * 1024; }));
    unit->stop();
    // The position keeps counting across the switch; it does not start again at 0.
    EXPECT_EQ(unit->sampleTime(), 6 * 1024);
    std::lock_guard l(log.mutex);
    ASSERT_EQ(log.bytes.size(), 6u);
    EXPECT_EQ(log.bytes[0], 1024u * 4);
    EXPECT_EQ(log.bytes[1], 1024u * 4);
    // 6 channels of 4-byte floats make 24 bytes a frame.
    EXPECT_EQ(log.bytes.back(), 1024u * 24);
}

}  // namespace

namespace {

// A unit picks up the default sink when it is created, so of two units set up alike just the later
// one writes the file.
TEST_F(AudioOutputUnitTest, UnitsCreatedAfterTheDefaultSinkIsSetWriteToIt) {
    auto before = AudioOutputUnit::create();
    const std::string wav = home() + "/default.wav";
    AudioOutputUnit::setDefaultSink(std::make_shared<WAVFileSink>(wav));
    auto unit = AudioOutputUnit::create();
    ASSERT_TRUE(unit && before);
    CounterSource source;
    // Both units share one source. That works because the first is stopped before the other is
    // started.
    for (auto* u : {before.get(), unit.get()}) {
        ASSERT_EQ(u->setStreamFormat(pcm(8000, 1, 16, false)), kAudioNoErr);
        ASSERT_EQ(u->setRenderCallback(&CounterSource::render, &source), kAudioNoErr);
        ASSERT_EQ(u->initialize(), kAudioNoErr);
    }
    ASSERT_EQ(unit->start(), kAudioNoErr);
    advance(0.5);  // 4000 frames: three slices of 1024
    EXPECT_TRUE(runUntil([&] { return unit->sampleTime() >= 3 * 1024; }));
    ASSERT_EQ(unit->stop(), kAudioNoErr);
    std::ifstream in(wav, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(bytes.size(), 44u + 3 * 1024 * 2);

    // The unit made before keeps no sink; a reset clears the default.
    ASSERT_EQ(before->start(), kAudioNoErr);
    ASSERT_EQ(before->stop(), kAudioNoErr);
    // The size has not changed, so starting and stopping the earlier unit left the file alone.
    std::ifstream again(wav, std::ios::binary);
    EXPECT_EQ(std::vector<unsigned char>((std::istreambuf_iterator<char>(again)), {}).size(), bytes.size());
    platform::Singletons::resetAll();
    EXPECT_EQ(AudioOutputUnit::defaultSink(), nullptr);
}

}  // namespace

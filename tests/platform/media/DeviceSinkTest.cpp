#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/foundation/Singletons.h"
#include "platform/media/AudioOutputUnit.h"
#include "platform/media/AudioPlayer.h"
#include "platform/media/PulseAudioSink.h"
#include "tests/platform/media/MediaFixtures.h"
#include "tests/support/KesuTest.h"

using namespace platform;

namespace {

AudioStreamBasicDescription stereo16() {
    AudioStreamBasicDescription f;
    f.mSampleRate = 44100;
    f.mFormatID = kAudioFormatLinearPCM;
    f.mFormatFlags = kAudioFormatFlagIsSignedInteger | kAudioFormatFlagIsPacked;
    f.mChannelsPerFrame = 2;
    f.mBitsPerChannel = 16;
    f.mBytesPerFrame = f.mBytesPerPacket = 4;
    f.mFramesPerPacket = 1;
    return f;
}

// A device stand-in that reports a fixed delay.
struct DelayedSink : AudioSink {
    bool open(const AudioStreamBasicDescription&) override { return true; }
    void write(const void*, std::size_t) override {}
    void close() override {}
    double latency() const override { return 0.25; }
};

class DeviceSinkTest : public KesuTest {};

// No server behind the address: no device sink is made (the sound is silent), and a sink opened on it
// anyway fails to open, takes writes without harm and reports no delay.
TEST_F(DeviceSinkTest, AbsentServerMeansSilence) {
    const std::string absent = "unix:" + home() + "/no-such-socket";
    EXPECT_EQ(makeDeviceAudioSink(absent), nullptr);
    EXPECT_FALSE(PulseAudioSink::isServerReachable(absent));
    PulseAudioSink sink("kesu", absent);
    EXPECT_FALSE(sink.open(stereo16()));
    EXPECT_FALSE(sink.isConnected());
    std::int16_t samples[64] = {};
    sink.write(samples, sizeof samples);
    EXPECT_EQ(sink.latency(), 0);
    sink.close();
}

// The sink factory gives each new unit a sink of its own, before the default sink; the unit reports its
// sink's delay; a reset of the singletons drops the factory.
TEST_F(DeviceSinkTest, FactoryGivesEachUnitItsOwnSink) {
    AudioOutputUnit::setDefaultSink(std::make_shared<WAVFileSink>(home() + "/default.wav"));
    int made = 0;
    AudioOutputUnit::setDefaultSinkFactory([&made] {
        ++made;
        return std::make_shared<DelayedSink>();
    });
    auto first = AudioOutputUnit::create();
    auto second = AudioOutputUnit::create();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(made, 2);
    EXPECT_EQ(first->outputLatency(), 0.25);
    first->setSink(nullptr);
    EXPECT_EQ(first->outputLatency(), 0);
    EXPECT_FALSE(first->hasSink());
    EXPECT_TRUE(second->hasSink());

    Singletons::resetAll();
    auto plain = AudioOutputUnit::create();
    ASSERT_TRUE(plain);
    EXPECT_EQ(made, 2);
    EXPECT_FALSE(plain->hasSink());
}

}  // namespace

namespace {

// With units that have a sink, the audio player decodes its file and the sink gets the sound in step
// with the player's clock: half a second of an 8 kHz tone played for 0.5 s of virtual time is about
// 0.5 s of 44.1 kHz stereo, not silence; a pause stops the sound.
TEST_F(DeviceSinkTest, AudioPlayerSoundReachesTheSink) {
    const std::string tone = home() + "/tone.wav";
    ASSERT_TRUE(mediatest::makeTone(tone, 1.0));
    const std::string heard = home() + "/heard.wav";
    AudioOutputUnit::setDefaultSinkFactory([heard] { return std::make_shared<WAVFileSink>(heard); });
    auto player = AudioPlayer::create(tone);
    ASSERT_TRUE(player);
    ASSERT_TRUE(player->play());
    advance(0.5);
    EXPECT_TRUE(runUntil([&] { return std::filesystem::exists(heard) && std::filesystem::file_size(heard) > 44 + 4 * 20000; }));
    player->pause();  // stops the unit, which closes the file
    std::ifstream in(heard, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    ASSERT_GT(bytes.size(), 44u);
    const auto* samples = reinterpret_cast<const std::int16_t*>(bytes.data() + 44);
    std::size_t count = (bytes.size() - 44) / 2;
    EXPECT_NEAR(static_cast<double>(count) / 2 / 44100, 0.5, 0.05);
    int loud = 0;
    for (std::size_t i = 0; i < count; ++i) loud += std::abs(samples[i]) > 1000;
    EXPECT_GT(loud, static_cast<int>(count / 4));
}

}  // namespace

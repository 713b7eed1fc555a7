// An audio track switch refills the demuxer's audio queue from the play position: what the queue holds
// afterwards when the reading had already reached the end of the input.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <string>

#include "PlaybackHarness.h"
#include "playercore/Core/FFmpegDemuxer.h"
#include "playercore/Core/MediaSample.h"
#include "playercore/Core/SamplePool.h"

namespace playback_test {
namespace {

class QuietOwner : public IDependency {
public:
    int Notify(void*, unsigned, unsigned long, unsigned long, void*) override { return PLAYER_HANDLED; }
    CallbackData GetCallbackData(int) override { return CallbackData(); }
};

// Takes every queued sample out of `pool`: how many there were and the largest time stamp among them.
std::pair<int, int64_t> Empty(ISamplePool* pool) {
    int count = 0;
    int64_t last = -1;
    CMediaSample sample;
    while (pool->GetFilled(&sample) == 0) {
        ++count;
        last = std::max(last, sample.timeStamp);
        pool->Release(sample);
    }
    return {count, last};
}

TEST(AudioRefillTest, ASwitchAfterTheInputEndedRefillsTheAudioToItsLastPacket) {
    FixtureFolder folder;
    const std::string file = folder.Make(
        "av.mp4", "-f lavfi -i testsrc=size=96x64:rate=25:duration=3 -f lavfi -i sine=duration=3 "
                  "-c:v libx264 -preset veryfast -pix_fmt yuv420p -b:v 300k -c:a aac -b:a 64k");
    ASSERT_FALSE(file.empty());
    QuietOwner owner;
    CFFmpegDemuxer demuxer(CLSID_FFmpegDemuxer, &owner);
    ASSERT_EQ(demuxer.SetSource(file.c_str(), 0, 0), 0);
    ASSERT_EQ(demuxer.Load(), 0);
    void* pools[2] = {};
    demuxer.QueryInterface(CLSID_FFmpegAudioDecoder, &pools[0]);
    demuxer.QueryInterface(CLSID_FFmpegVideoDecoder, &pools[1]);
    auto* audio = static_cast<ISamplePool*>(pools[0]);
    ASSERT_TRUE(audio && pools[1]);
    ASSERT_EQ(demuxer.Prepare(), 0);
    for (int i = 0; i < 5000 && !demuxer.IsEndOfStream(); ++i) usleep(1000);
    ASSERT_TRUE(demuxer.IsEndOfStream()) << "the whole input was read";
    const auto [queued, lastTs] = Empty(audio);
    ASSERT_GT(queued, 0);

    // The switch, as the facade makes it: the reading held, the queue refilled from the start.
    ASSERT_EQ(demuxer.SelectAudioTrack(0), 0);
    ASSERT_EQ(demuxer.LockReading(), 0);
    ASSERT_EQ(demuxer.RefillAudioFrom(0), 0);
    ASSERT_EQ(demuxer.UnlockReading(), 0);
    for (int i = 0; i < 5000 && !demuxer.IsEndOfStream(); ++i) usleep(1000);
    usleep(200 * 1000);
    const auto [refilled, refilledLastTs] = Empty(audio);
    EXPECT_EQ(refilledLastTs, lastTs) << "the sound ends where the input's does";
    EXPECT_GT(refilled, 0);
    demuxer.Stop();
    demuxer.Close();
}

}  // namespace
}  // namespace playback_test

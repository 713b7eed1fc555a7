// What the demuxer answers once its media is closed, and what the packets it queued still carry.
#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>
#include <string>

#include "PlaybackHarness.h"
#include "playercore/Core/FFmpegDemuxer.h"
#include "playercore/Core/MediaSample.h"
#include "playercore/Core/SamplePool.h"
#include "playercore/Core/StreamFacts.h"

namespace playback_test {
namespace {

// Reads a short generated clip through the demuxer, then stops and closes it with packets still
// queued. The getters are asked before the close, to show there were facts to lose, and again
// after it. Packets are then taken from the pools to check that their fact pointers still lead to
// the values read earlier. The owner here merely accepts notifications, as no graph is running.
class QuietOwner : public IDependency {
public:
    int Notify(void*, unsigned, unsigned long, unsigned long, void*) override { return PLAYER_HANDLED; }
    CallbackData GetCallbackData(int) override { return CallbackData(); }
};

// The decoder's class id selects the pool. The result stays null if the demuxer hands none out,
// which the caller must check.
ISamplePool* PoolFor(CFFmpegDemuxer& demuxer, const _GUID& decoder) {
    void* pool = nullptr;
    demuxer.QueryInterface(decoder, &pool);
    return static_cast<ISamplePool*>(pool);
}

TEST(DemuxerCloseTest, ClosedMediaAnswersNoneOfItsFactsWhileQueuedPacketsKeepThem) {
    FixtureFolder folder;
    const std::string file = folder.Make(
        "av.mp4", "-f lavfi -i testsrc=size=96x64:rate=25:duration=2 -f lavfi -i sine=duration=2 "
                  "-c:v libx264 -preset veryfast -pix_fmt yuv420p -b:v 300k -c:a aac -b:a 64k -shortest");
    ASSERT_FALSE(file.empty());
    QuietOwner owner;
    CFFmpegDemuxer demuxer(CLSID_FFmpegDemuxer, &owner);
    ASSERT_EQ(demuxer.SetSource(file.c_str(), 0, 0), 0);
    ASSERT_EQ(demuxer.Load(), 0);
    int bitRate = 0;
    int sampleFormat = -1;
    double videoTimeBase = 0;
    ASSERT_EQ(demuxer.GetBitrate(&bitRate), 0);
    ASSERT_EQ(demuxer.GetAudioSampleFormat(&sampleFormat), 0);
    ASSERT_EQ(demuxer.GetVideoTimeBase(&videoTimeBase), 0);
    // These values must differ from 0, the answer expected after the close; otherwise the later
    // comparison would prove nothing.
    ASSERT_GT(bitRate, 0);
    ASSERT_EQ(sampleFormat, 1);
    ASSERT_GT(videoTimeBase, 0);

    ISamplePool* video = PoolFor(demuxer, CLSID_FFmpegVideoDecoder);
    ISamplePool* audio = PoolFor(demuxer, CLSID_FFmpegAudioDecoder);
    ASSERT_TRUE(video && audio);
    ASSERT_EQ(demuxer.Prepare(), 0);
    // Polls in 1 ms sleeps for up to 5000 rounds, roughly five seconds, until both pools hold
    // packets and the input has ended.
    for (int i = 0; i < 5000 && !(video->Count() > 0 && audio->Count() > 0 && demuxer.IsEndOfStream()); ++i) {
        usleep(1000);
    }
    ASSERT_TRUE(video->Count() > 0 && audio->Count() > 0) << "the reading thread queued packets";
    ASSERT_EQ(demuxer.Stop(), 0);
    ASSERT_EQ(demuxer.Close(), 0);

    // The getters answer as for a media without facts: nothing of the closed one.
    const struct {
        const char* name;
        // Adapts getters of different signatures to one double. The int ones start from -1, so an
        // expected 0 shows that the getter wrote it, while an expected -1 shows that a failing
        // getter left its output alone. Width and height are added up, so untouched they would
        // give -2.
        std::function<int(double*)> get;
        int result;
        double value;
    } closed[] = {
        {"bit rate", [&](double* v) { int i = -1; const int r = demuxer.GetBitrate(&i); *v = i; return r; }, 0, 0},
        {"sample format",
         [&](double* v) { int i = -1; const int r = demuxer.GetAudioSampleFormat(&i); *v = i; return r; }, 0, 0},
        {"duration", [&](double* v) { return demuxer.GetDuration(v); }, 0, 0},
        {"start time", [&](double* v) { return demuxer.GetStartTime(v); }, 0, 0},
        {"video time base", [&](double* v) { return demuxer.GetVideoTimeBase(v); }, 0, 0},
        {"video width",
         [&](double* v) { int w = -1, h = -1; const int r = demuxer.GetVideoSize(&w, &h); *v = w + h; return r; }, 0, 0},
        {"audio channels", [&](double* v) { int i = -1; const int r = demuxer.GetAudioChannels(&i); *v = i; return r; },
         PLAYER_FAILED, -1},
        {"audio sample rate", [&](double* v) { *v = -1; return demuxer.GetAudioSampleRate(v); }, PLAYER_FAILED, -1},
    };
    for (const auto& c : closed) {
        // A start value no row expects: a getter that returns 0 without writing leaves 99 and
        // fails the comparison.
        double value = 99;
        EXPECT_EQ(c.get(&value), c.result) << c.name;
        EXPECT_DOUBLE_EQ(value, c.value) << c.name;
    }

    // A decoder may still take these before it is closed itself: they carry the facts they were read with.
    CMediaSample sample;
    ASSERT_EQ(video->GetFilled(&sample), 0);
    ASSERT_NE(sample.streamFacts, nullptr);
    // The facts pointer is untyped, so the pool a sample came from decides the cast: video facts
    // here, audio track facts below. The time base must equal the one read before the close.
    EXPECT_DOUBLE_EQ(static_cast<const VideoStreamFacts*>(sample.streamFacts)->timeBase, videoTimeBase);
    ASSERT_EQ(audio->GetFilled(&sample), 0);
    ASSERT_NE(sample.streamFacts, nullptr);
    const auto* track = static_cast<const AudioTrackFacts*>(sample.streamFacts);
    // The sine source generates mono sound, hence one channel.
    EXPECT_EQ(track->channels, 1);
    EXPECT_GT(track->timeBase, 0);
}

}  // namespace
}  // namespace playback_test

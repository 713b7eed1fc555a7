// The audio decoder's thread between a packet pool and the audio renderer: how it idles when there is
// nothing to decode, and what it keeps when an audio track switch gives it its input again.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "playercore/Core/AudioRenderer.h"
#include "playercore/Core/FFmpegAudioDecoder.h"
#include "playercore/Core/MediaSample.h"
#include "playercore/Core/PacketPool.h"
#include "playercore/Core/StreamFacts.h"
#include "tests/playercore/playback/HeldEndOfStream.h"

namespace playback_test {
namespace {

using namespace ios_vexo_player;
using Clock = std::chrono::steady_clock;

// Keeps when each NOTIFY_PCM_EMPTY arrived: the decoder sends one at the start of every turn.
class TurnLog : public IDependency {
public:
    int Notify(void*, unsigned type, unsigned long, unsigned long, void*) override {
        if (type == NOTIFY_PCM_EMPTY) {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_turns.push_back(Clock::now());
            }
            m_changed.notify_all();
        }
        return PLAYER_HANDLED;
    }
    CallbackData GetCallbackData(int) override { return CallbackData(); }
    size_t Count() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_turns.size();
    }
    Clock::time_point Last() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_turns.back();
    }
    // The first turn after the `count`th, waited for at most five seconds.
    bool WaitBeyond(size_t count, Clock::time_point* at) {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!m_changed.wait_for(lock, std::chrono::seconds(5), [&] { return m_turns.size() > count; })) return false;
        *at = m_turns[count];
        return true;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Clock::time_point> m_turns;
};

// A demuxer stand-in that hands the decoder its audio packet pool.
class PacketSource : public CSource {
public:
    explicit PacketSource(IDependency* owner) : CSource(CLSID_FFmpegDemuxer, owner) {}
    int QueryInterface(const _GUID& requester, void** out) override {
        if (out) *out = requester == CLSID_FFmpegAudioDecoder ? static_cast<ISamplePool*>(&pool) : nullptr;
        return 0;
    }
    CPacketPool pool;
};

class AudioDecoderTest : public ::testing::Test {
protected:
    void SetUp() override {
        decoder.Upstream().push_back(&source);
        decoder.Downstream().push_back(&renderer);
        renderer.Upstream().push_back(&decoder);
        facts.channels = 1;
        facts.timeBase = 0.001;
    }
    void TearDown() override {
        decoder.Close();
        avcodec_free_context(&context);
    }

    // Queues a packet that lies before a seek target: the decoder takes it and drops it unheard.
    void QueuePrerollPacket() {
        CMediaSample sample;
        ASSERT_EQ(source.pool.GetFree(&sample), 0);
        sample.kind = SAMPLE_PACKET;
        sample.preroll = 1;
        sample.streamFacts = &facts;
        sample.codecContext = context;
        ASSERT_EQ(source.pool.Put(sample), 0);
    }

    TurnLog log;
    PacketSource source{&log};
    CFFmpegAudioDecoder decoder{CLSID_FFmpegAudioDecoder, &log};
    CAudioRenderer renderer{CLSID_AudioRenderer, &log};
    AudioTrackFacts facts;
    AVCodecContext* context = avcodec_alloc_context3(nullptr);
};

// With nothing to decode the thread sleeps 20 ms before its next turn; a packet arriving meanwhile waits
// for that turn.
TEST_F(AudioDecoderTest, NothingToDecodeSleepsTwentyMillisecondsBeforeTheNextTurn) {
    ASSERT_EQ(decoder.Load(), 0);
    ASSERT_EQ(decoder.Prepare(), 0);
    Clock::time_point turn;
    ASSERT_TRUE(log.WaitBeyond(0, &turn));
    // Held between two turns: the last one found the input empty.
    decoder.LockDecoding();
    const size_t turns = log.Count();
    const Clock::time_point emptyTurn = log.Last();
    QueuePrerollPacket();
    decoder.UnlockDecoding();
    ASSERT_TRUE(log.WaitBeyond(turns, &turn));
    EXPECT_GE(turn - emptyTurn, std::chrono::milliseconds(20));
    for (int i = 0; i < 5000 && source.pool.Count() > 0; ++i) usleep(1000);
    EXPECT_EQ(source.pool.Count(), 0) << "the packet was taken at the next turn";
}

// A track switch hands the decoder the demuxer's pool again; an end it has reached stays reached.
TEST_F(AudioDecoderTest, ReconnectingTheInputKeepsAnEndAlreadyReached) {
    ASSERT_EQ(decoder.Load(), 0);
    decoder.EndOfStream();
    ASSERT_TRUE(decoder.IsEndOfStream());
    EXPECT_EQ(decoder.ReconnectInput(0), 0);
    EXPECT_TRUE(decoder.IsEndOfStream());

    CFFmpegAudioDecoder alone{CLSID_FFmpegAudioDecoder, &log};
    EXPECT_EQ(alone.ReconnectInput(0), PLAYER_FAILED) << "no demuxer upstream";
}

// The end of the input found in the turn a seek's flush begins belongs to the position being left: the
// decoder marks it before the flush, never after it, where the sound of the new position would start ended.
TEST(AudioDecoderEndTest, AnEndFoundAsASeekBeginsIsNotMarkedAfterTheFlush) {
    TurnLog log;
    PacketSource source{&log};
    CAudioRenderer renderer{CLSID_AudioRenderer, &log};
    HeldEndDecoder<CFFmpegAudioDecoder> decoder{CLSID_FFmpegAudioDecoder, &log};
    decoder.Upstream().push_back(&source);
    decoder.Downstream().push_back(&renderer);
    renderer.Upstream().push_back(&decoder);

    source.EndOfStream();
    ASSERT_EQ(decoder.Load(), 0);
    ASSERT_EQ(decoder.Prepare(), 0);
    ASSERT_TRUE(decoder.WaitEntered());
    decoder.SeekWhileTheEndIsHeld(source);
    EXPECT_FALSE(decoder.IsEndOfStream()) << "the new position starts with an end already marked";
    decoder.Close();
}

}  // namespace
}  // namespace playback_test

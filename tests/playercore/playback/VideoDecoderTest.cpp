// The video decoder's thread between the demuxer's video packet pool and the video renderer's frame pool:
// how it idles when there is nothing to decode.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

#include "playercore/Core/FFmpegVideoDecoder.h"
#include "playercore/Core/Frame.h"
#include "playercore/Core/MediaLibraryHooks.h"
#include "playercore/Core/PacketPool.h"
#include "playercore/Core/StreamFacts.h"
#include "playercore/Core/VideoRenderer.h"
#include "tests/playercore/playback/HeldEndOfStream.h"

namespace playback_test {
namespace {

using namespace ios_vexo_player;
using Clock = std::chrono::steady_clock;

class Owner : public IDependency {
public:
    int Notify(void*, unsigned, unsigned long, unsigned long, void*) override { return PLAYER_HANDLED; }
    CallbackData GetCallbackData(int) override { return CallbackData(); }
};

// A demuxer stand-in that hands the decoder its video packet pool.
class PacketSource : public CSource {
public:
    explicit PacketSource(IDependency* owner) : CSource(CLSID_FFmpegDemuxer, owner) {}
    int QueryInterface(const _GUID& requester, void** out) override {
        if (out) *out = requester == CLSID_FFmpegVideoDecoder ? static_cast<ISamplePool*>(&pool) : nullptr;
        return 0;
    }
    CPacketPool pool;
};

// Keeps when the thread reported the end of its input and when it next took a packet; at the end it queues
// one packet, on its own thread, so the packet arrives just as the thread begins to idle.
class TimedDecoder : public CFFmpegVideoDecoder {
public:
    TimedDecoder(IDependency* owner, PacketSource* source)
        : CFFmpegVideoDecoder(CLSID_FFmpegVideoDecoder, owner), m_source(source) {}
    ~TimedDecoder() override { StopDecoding(); }

    int EndOfStream() override {
        long long none = 0;
        if (m_endedAt.compare_exchange_strong(none, Clock::now().time_since_epoch().count())) {
            CMediaSample sample;
            if (m_source->pool.GetFree(&sample) == 0) {
                sample.kind = SAMPLE_PACKET;
                m_source->pool.Put(sample);
            }
        }
        return CFFmpegVideoDecoder::EndOfStream();
    }
    int OnReceive(CMediaSample& sample) override {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_takenAt) m_takenAt = Clock::now().time_since_epoch().count();
        }
        m_taken.notify_all();
        return CFFmpegVideoDecoder::OnReceive(sample);
    }
    // Steady-clock ticks from the end report to the packet's take; -1 when nothing was taken in 5 s.
    long long WaitForTake() {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!m_taken.wait_for(lock, std::chrono::seconds(5), [&] { return m_takenAt != 0; })) return -1;
        return m_takenAt - m_endedAt.load();
    }

private:
    PacketSource* m_source;
    std::atomic<long long> m_endedAt{0};
    std::mutex m_mutex;
    std::condition_variable m_taken;
    long long m_takenAt = 0;
};

// The packet source, the decoder and the renderer joined as the graph joins them.
void Chain(PacketSource& source, CFFmpegVideoDecoder& decoder, CVideoRenderer& renderer) {
    decoder.Upstream().push_back(&source);
    decoder.Downstream().push_back(&renderer);
    renderer.Upstream().push_back(&decoder);
}

// With nothing to decode the thread sleeps 20 ms before its next turn; a packet arriving meanwhile waits
// for that turn.
TEST(VideoDecoderTest, NothingToDecodeSleepsTwentyMillisecondsBeforeTheNextTurn) {
    Owner owner;
    PacketSource source{&owner};
    CVideoRenderer renderer{CLSID_VideoRenderer, &owner};
    TimedDecoder decoder{&owner, &source};
    Chain(source, decoder, renderer);

    source.EndOfStream();
    ASSERT_EQ(decoder.Load(), 0);
    ASSERT_EQ(decoder.Prepare(), 0);
    const long long ticks = decoder.WaitForTake();
    ASSERT_GE(ticks, 0) << "the packet was never taken";
    EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::duration(ticks)).count(), 20);
    decoder.Close();
}

// The end of the input found in the turn a seek's flush begins belongs to the position being left: the
// decoder marks it before the flush, never after it, where the renderer would take it for the end of the
// new position and playback would finish.
TEST(VideoDecoderTest, AnEndFoundAsASeekBeginsIsNotMarkedAfterTheFlush) {
    Owner owner;
    PacketSource source{&owner};
    CVideoRenderer renderer{CLSID_VideoRenderer, &owner};
    HeldEndDecoder<CFFmpegVideoDecoder> decoder{CLSID_FFmpegVideoDecoder, &owner};
    Chain(source, decoder, renderer);

    source.EndOfStream();
    ASSERT_EQ(decoder.Load(), 0);
    ASSERT_EQ(decoder.Prepare(), 0);
    ASSERT_TRUE(decoder.WaitEntered());
    decoder.SeekWhileTheEndIsHeld(source);
    EXPECT_FALSE(decoder.IsEndOfStream()) << "the new position starts with an end already marked";
    decoder.Close();
}

// How late the pictures of one media came decides nothing for the next: after a close, the next media's
// first packets are decoded in full, not with their non-reference pictures skipped.
TEST(VideoDecoderTest, LatenessOfOneMediaIsForgottenAtItsClose) {
    Owner owner;
    PacketSource source{&owner};
    CVideoRenderer renderer{CLSID_VideoRenderer, &owner};
    CFFmpegVideoDecoder decoder{CLSID_FFmpegVideoDecoder, &owner};
    Chain(source, decoder, renderer);

    ASSERT_EQ(decoder.Load(), 0);
    decoder.ReportLateness(1000);  // well past any codec's limit: non-reference pictures are skipped
    ASSERT_EQ(decoder.Close(), 0);

    ASSERT_EQ(decoder.Load(), 0);
    AVCodecContext* context = avcodec_alloc_context3(nullptr);
    ASSERT_NE(context, nullptr);
    context->skip_frame = AVDISCARD_NONREF;
    VideoStreamFacts facts;
    facts.timeBase = 0.001;
    CMediaSample sample;
    ASSERT_EQ(source.pool.GetFree(&sample), 0);
    sample.kind = SAMPLE_PACKET;
    sample.codecContext = context;
    sample.streamFacts = &facts;
    ASSERT_EQ(source.pool.Put(sample), 0);
    ASSERT_EQ(decoder.Prepare(), 0);
    for (int i = 0; i < 5000 && source.pool.Count() > 0; ++i) usleep(1000);
    ASSERT_EQ(source.pool.Count(), 0) << "the packet was taken";
    EXPECT_EQ(context->skip_frame, AVDISCARD_DEFAULT);
    decoder.Close();
    avcodec_free_context(&context);
}

// Lateness decides, from the next packet on, whether non-reference pictures are skipped (over 200 ms for
// H.264 and RealVideo 3 and 4, over 400 ms for the rest; none while paused or buffering) and, for a heavy
// stream, whether deblocking stays on (off past 2 s, on again below 300 ms).
TEST(VideoDecoderTest, LatenessDecidesSkippingAndDeblocking) {
    struct Report {
        int64_t lateMs;
        int skipLevel;
        int deblocking;
    };
    struct Case {
        const char* what;
        int codec;
        int heavy;
        int state;
        std::vector<Report> reports;
    } cases[] = {
        {"H.264", AV_CODEC_ID_H264, 0, 0, {{250, 2, 1}, {200, 3, 1}, {2500, 2, 1}}},
        {"RealVideo 4", AV_CODEC_ID_RV40, 0, 0, {{201, 2, 1}}},
        {"MPEG-4", AV_CODEC_ID_MPEG4, 0, 0, {{250, 3, 1}, {400, 3, 1}, {401, 2, 1}}},
        {"a heavy stream", AV_CODEC_ID_H264, 1, 0,
         {{2000, 2, 1}, {2500, 2, 0}, {1000, 2, 0}, {300, 2, 0}, {299, 2, 1}}},
        {"paused", AV_CODEC_ID_MPEG4, 1, PLAYER_STATE_PAUSED, {{2500, 3, 1}}},
        {"buffering", AV_CODEC_ID_H264, 0, PLAYER_STATE_BUFFERING, {{1000, 3, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Owner owner;
        CFFmpegVideoDecoder decoder{CLSID_FFmpegVideoDecoder, &owner};
        decoder.SetCodecIdForTest(c.codec);
        decoder.SetHeavyStream(c.heavy);
        if (c.state == PLAYER_STATE_PAUSED) decoder.Pause();
        if (c.state == PLAYER_STATE_BUFFERING) decoder.SetBuffering(1);
        for (const Report& report : c.reports) {
            decoder.ReportLateness(report.lateMs);
            EXPECT_EQ(decoder.SkipLevel(), report.skipLevel) << report.lateMs << " ms late";
            EXPECT_EQ(decoder.Deblocking(), report.deblocking) << report.lateMs << " ms late";
        }
    }
}

// A new decoder deblocks RealVideo 4 rows whatever the last media decided; only 1 and 2 are drawing
// versions.
TEST(VideoDecoderTest, ANewDecoderDeblocksAndTakesOnlyDrawingVersionsOneAndTwo) {
    Owner owner;
    SetRv40FilterFlag(0);
    CFFmpegVideoDecoder decoder{CLSID_FFmpegVideoDecoder, &owner};
    EXPECT_EQ(DemuxerRv40FilterCheck(), 1);
    EXPECT_EQ(decoder.SetOpenGLVersion(1), 0);
    for (const int version : {0, 3}) EXPECT_EQ(decoder.SetOpenGLVersion(version), PLAYER_FAILED) << version;
    EXPECT_EQ(decoder.SetOpenGLVersion(2), 0);
}

// Keeps the picture sizes the decoder announces.
class SizeOwner : public Owner {
public:
    int Notify(void*, unsigned code, unsigned long width, unsigned long height, void*) override {
        if (code == NOTIFY_VIDEO_SIZE) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_sizes.emplace_back(static_cast<int>(width), static_cast<int>(height));
        }
        return PLAYER_HANDLED;
    }
    std::vector<std::pair<int, int>> Sizes() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_sizes;
    }

private:
    std::mutex m_mutex;
    std::vector<std::pair<int, int>> m_sizes;
};

// A pure red BMP picture of the given size, as a packet.
AVPacket* RedBmpPacket(int width, int height) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_BMP);
    AVCodecContext* context = codec ? avcodec_alloc_context3(codec) : nullptr;
    AVFrame* picture = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    bool made = false;
    if (context && picture && packet) {
        context->width = width;
        context->height = height;
        context->pix_fmt = AV_PIX_FMT_BGR24;
        context->time_base = AVRational{1, 25};
        picture->width = width;
        picture->height = height;
        picture->format = AV_PIX_FMT_BGR24;
        if (avcodec_open2(context, codec, nullptr) == 0 && av_frame_get_buffer(picture, 0) == 0) {
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x) {
                    uint8_t* pixel = picture->data[0] + y * picture->linesize[0] + x * 3;
                    pixel[0] = 0;
                    pixel[1] = 0;
                    pixel[2] = 255;
                }
            }
            made = avcodec_send_frame(context, picture) == 0 && avcodec_receive_packet(context, packet) == 0;
        }
    }
    av_frame_free(&picture);
    avcodec_free_context(&context);
    if (!made) av_packet_free(&packet);
    return packet;
}

// For OpenGL ES 2 every picture reaches the renderer as planar YUV 4:2:0, the layout it draws, whatever
// the codec's own format (here packed BGR, which has no chroma planes); a new picture size reallocates the
// frames and is announced once; a picture whose packet had no time stamp goes out at the demuxer's time
// stamp of that packet, which the renderer can place (it has no use for "no time stamp").
TEST(VideoDecoderTest, PicturesOfAnyFormatReachTheRendererAsPlanarYuvAndEachNewSizeIsAnnouncedOnce) {
    SizeOwner owner;
    PacketSource source{&owner};
    CVideoRenderer renderer{CLSID_VideoRenderer, &owner};
    CFFmpegVideoDecoder decoder{CLSID_FFmpegVideoDecoder, &owner};
    Chain(source, decoder, renderer);
    ASSERT_EQ(decoder.SetOpenGLVersion(2), 0);
    ASSERT_EQ(decoder.Load(), 0);

    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_BMP);
    AVCodecContext* context = codec ? avcodec_alloc_context3(codec) : nullptr;
    ASSERT_NE(context, nullptr);
    ASSERT_EQ(avcodec_open2(context, codec, nullptr), 0);
    VideoStreamFacts facts;
    facts.timeBase = 0.04;
    const std::pair<int, int> sizes[] = {{16, 16}, {16, 16}, {32, 16}, {32, 16}};
    for (size_t i = 0; i < 4; ++i) {
        AVPacket* made = RedBmpPacket(sizes[i].first, sizes[i].second);
        ASSERT_NE(made, nullptr);
        made->pts = made->dts = i < 3 ? static_cast<int64_t>(i) : AV_NOPTS_VALUE;
        made->duration = 1;
        CMediaSample sample;
        ASSERT_EQ(source.pool.GetFree(&sample), 0);
        av_packet_move_ref(CPacketPool::PacketOf(sample), made);
        av_packet_free(&made);
        sample.kind = SAMPLE_PACKET;
        sample.timeStamp = static_cast<int64_t>(i);
        sample.codecContext = context;
        sample.streamFacts = &facts;
        ASSERT_EQ(source.pool.Put(sample), 0);
    }
    ASSERT_EQ(decoder.Prepare(), 0);
    void* out = nullptr;
    renderer.QueryInterface(CLSID_FFmpegVideoDecoder, &out);
    auto* pictures = static_cast<ISamplePool*>(out);
    ASSERT_NE(pictures, nullptr);
    for (int i = 0; i < 5000 && pictures->Count() < 4; ++i) usleep(1000);
    ASSERT_EQ(pictures->Count(), 4);
    decoder.Close();

    int64_t expectedTs = 0;
    for (const auto& size : sizes) {
        CMediaSample sample;
        ASSERT_EQ(pictures->GetFilled(&sample), 0);
        EXPECT_EQ(sample.timeStamp, expectedTs++);
        auto* frame = static_cast<CFrame*>(sample.codecContext);
        ASSERT_NE(frame, nullptr);
        EXPECT_TRUE(frame->presentable);
        EXPECT_EQ(frame->pixelFormat, AV_PIX_FMT_YUV420P);
        EXPECT_EQ(std::make_pair(frame->width, frame->height), size);
        const AVFrame* planes = frame->Picture();
        ASSERT_TRUE(planes->data[0] && planes->data[1] && planes->data[2]);
        // Red in limited-range BT.601: Y 81, U 90, V 240.
        EXPECT_NEAR(planes->data[0][0], 81, 3);
        EXPECT_NEAR(planes->data[1][0], 90, 3);
        EXPECT_NEAR(planes->data[2][0], 240, 3);
        pictures->Release(sample);
    }
    EXPECT_EQ(owner.Sizes(), (std::vector<std::pair<int, int>>{{16, 16}, {32, 16}}));
    avcodec_free_context(&context);
}

}  // namespace
}  // namespace playback_test

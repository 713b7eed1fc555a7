// The renderers' timing windows on a virtual reference clock, and the PCM bound of the audio decoder.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <future>
#include <mutex>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/pixfmt.h>
}

#include "playercore/Core/AudioRenderer.h"
#include "playercore/Core/FFmpegAudioDecoder.h"
#include "playercore/Core/ReferenceClock.h"
#include "playercore/Core/VideoRenderer.h"
#include "tests/playercore/playback/HeldEndOfStream.h"

namespace playback_test {
namespace {

using namespace ios_vexo_player;

// Counts the notifications nodes send upward.
class Recorder : public IDependency {
public:
    int Notify(void*, unsigned type, unsigned long, unsigned long, void*) override {
        // Runs first, as the client's callback does before the node goes on (a picture being drawn).
        if (onNotify) onNotify(type);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            ++m_counts[type];
        }
        m_changed.notify_all();
        return PLAYER_HANDLED;
    }
    CallbackData GetCallbackData(int) override { return CallbackData(); }
    int Count(unsigned type) {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_counts[type];
    }
    bool WaitFor(unsigned type, int count) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(5), [&] { return m_counts[type] >= count; });
    }

    std::function<void(unsigned)> onNotify;

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_counts[32] = {};
};

class VirtualClock {
public:
    VirtualClock() : clock([this] { return now.load(); }) {}
    std::atomic<long long> now{0};
    CSystemRefClock clock;
};

// Set on the thread that flushes, so that the renderer below can tell its lock requests apart.
thread_local bool t_flushing = false;

// An audio renderer that reports when its fill takes a sample and when the flushing thread asks for
// the renderer lock.
class ObservedRenderer : public CAudioRenderer {
public:
    using CAudioRenderer::CAudioRenderer;
    void Lock() override {
        if (t_flushing && onFlushAsksForLock) onFlushAsksForLock();
        CAudioRenderer::Lock();
    }
    std::function<void()> onSampleTaken;
    std::function<void()> onFlushAsksForLock;

protected:
    void SampleTaken() override {
        if (onSampleTaken) onSampleTaken();
    }
};

class AudioRendererTest : public ::testing::Test {
protected:
    void SetUp() override {
        renderer.Upstream().push_back(&decoder);
        renderer.SetClock(&time.clock);
        renderer.Load();
        // 1000 frames per second, one 16-bit channel, millisecond ticks: two bytes per tick.
        renderer.SetAudioTimeBase(0.001);
        renderer.SetAudioSampleRate(1000);
        renderer.SetAudioChannels(1);
        renderer.SetAudioSampleFormat(1);
        renderer.Play();
        time.clock.Run();
    }

    // Queues `bytes` bytes of PCM starting at `ts` ticks; byte i holds the value (first + i) & 0xff.
    void Queue(int64_t ts, int bytes, int first = 0) {
        CMediaSample sample;
        ASSERT_EQ(renderer.Pool().GetFree(&sample), 0);
        for (int i = 0; i < bytes; ++i) sample.payload[i] = static_cast<uint8_t>((first + i) & 0xff);
        sample.cursor = sample.payload;
        sample.dataLength = bytes;
        sample.timeStamp = ts;
        sample.syncStart = 0;
        ASSERT_EQ(renderer.Pool().Put(sample), 0);
    }
    std::vector<uint8_t> Render(int length, int* result = nullptr) {
        std::vector<uint8_t> buffer(static_cast<size_t>(length), 0xEE);
        const int r = renderer.RenderAudio(buffer.data(), length);
        if (result) *result = r;
        return buffer;
    }
    static std::vector<uint8_t> Bytes(int first, int count) {
        std::vector<uint8_t> bytes;
        for (int i = 0; i < count; ++i) bytes.push_back(static_cast<uint8_t>((first + i) & 0xff));
        return bytes;
    }

    Recorder recorder;
    VirtualClock time;
    CMediaObject decoder{CLSID_FFmpegAudioDecoder, &recorder};
    ObservedRenderer renderer{CLSID_AudioRenderer, &recorder};
};

TEST_F(AudioRendererTest, SoundSlightlyAheadPlaysFurtherAheadWaitsInSilence) {
    EXPECT_DOUBLE_EQ(renderer.TicksPerByte(), 0.5);
    Queue(1000, 400);
    time.now = 960;  // 40 ms ahead
    int result = -1;
    EXPECT_EQ(Render(40, &result), std::vector<uint8_t>(40, 0));
    EXPECT_EQ(result, 0);
    time.now = 980;  // 20 ms ahead: the same sound is offered again and plays
    EXPECT_EQ(Render(40), Bytes(0, 40));
    double clock = 0;
    renderer.GetAudioClock(&clock);
    EXPECT_EQ(clock, 1000);
    EXPECT_EQ(renderer.Pool().Count(), 360);
}

// While the clock's start is held (for the first picture), playing hands out silence and waits; the sound
// goes out from its beginning once the clock starts.
TEST_F(AudioRendererTest, NoSoundGoesOutBeforeTheClockStarts) {
    time.clock.Reset();
    time.clock.HoldStart();
    time.clock.Run();
    Queue(0, 400);
    auto fill = std::async(std::launch::async, [&] { return Render(40); });
    // Bounded: the fill either takes sound now or never before the release.
    for (int i = 0; i < 200 && renderer.Pool().Count() == 400; ++i) usleep(1000);
    EXPECT_EQ(renderer.Pool().Count(), 400) << "sound went out before the clock started";
    time.clock.ReleaseStart();
    ASSERT_EQ(fill.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(fill.get(), std::vector<uint8_t>(40, 0));
    EXPECT_EQ(Render(40), Bytes(0, 40));
}

// With 200 ms between handing sound out and hearing it, sound goes out 200 ms ahead of the clock.
TEST_F(AudioRendererTest, SoundGoesOutAheadByTheOutputLatency) {
    renderer.SetOutputLatency(200);
    Queue(1000, 400);
    time.now = 760;  // heard at 960: 40 ms early, so silence
    EXPECT_EQ(Render(40), std::vector<uint8_t>(40, 0));
    time.now = 780;  // heard at 980: plays
    EXPECT_EQ(Render(40), Bytes(0, 40));
    // Sound that would be heard too late is dropped against the latency too: what is left starts at 1020,
    // heard at 1200, and goes 20 ms at a time until the sound for 1140 is within 65 ms.
    renderer.SetOutputLatency(300);
    time.now = 900;
    EXPECT_EQ(Render(40), Bytes(280, 40));
}

TEST_F(AudioRendererTest, LateSoundIsDroppedInRequestSizedChunks) {
    Queue(1000, 400);
    time.now = 1100;  // 100 ms behind: 40 bytes (20 ms) go per step until within 65 ms
    EXPECT_EQ(Render(40), Bytes(80, 40));
    EXPECT_EQ(renderer.Pool().Count(), 400 - 120);
}

TEST_F(AudioRendererTest, AJumpFarAheadDropsThatSampleAndPlaysTheNext) {
    Queue(10000, 100);  // 9 s ahead of the clock
    Queue(1000, 100, 7);
    time.now = 1000;
    EXPECT_EQ(Render(40), Bytes(7, 40));
}

TEST_F(AudioRendererTest, EndOfAudioIsReportedOnceWithSilence) {
    Queue(1000, 30);
    decoder.EndOfStream();
    time.now = 1000;
    int result = 0;
    EXPECT_EQ(Render(40, &result), std::vector<uint8_t>(40, 0));
    EXPECT_EQ(result, -1);
    Render(40, &result);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(recorder.Count(NOTIFY_AUDIO_END), 1);
}

TEST_F(AudioRendererTest, StoppedOutputOrStoppedPlaybackGetsSilence) {
    time.clock.Reset();  // the clock has not started: the call would wait for it
    Queue(0, 400);
    renderer.SetOutputStopped(1);
    int result = -1;
    EXPECT_EQ(Render(40, &result), std::vector<uint8_t>(40, 0));
    EXPECT_EQ(result, 0);
    renderer.SetOutputStopped(0);
    renderer.Pause();
    EXPECT_EQ(Render(40, &result), std::vector<uint8_t>(40, 0));
    EXPECT_EQ(result, -1);
}

TEST_F(AudioRendererTest, NotFollowingTheClockPlaysEverythingInOrder) {
    renderer.SetFollowClock(0);
    Queue(1000, 30);
    Queue(5000, 30, 30);
    time.now = 0;
    EXPECT_EQ(Render(60), Bytes(0, 60));
}

// An audio track switch pauses, then flushes the PCM of the old track. A fill the output had in flight,
// waiting for sound, must end at the pause, and the flush after it must end too: otherwise the fill
// hands out sound while paused or holds the flush up.
TEST_F(AudioRendererTest, APauseEndsAFillWaitingForSoundAndTheFlushAfterItEnds) {
    renderer.SetFollowClock(0);
    CEvent released;
    renderer.Pool().SetReleaseSignal(&released);
    Queue(1000, 20);
    std::vector<uint8_t> buffer(40, 0xEE);
    auto fill = std::async(std::launch::async, [&] { return renderer.RenderAudio(buffer.data(), 40); });
    // The fill has used up the queued sample and waits for more.
    ASSERT_EQ(released.Wait(5000000), 1);
    renderer.Pause();
    auto flush = std::async(std::launch::async, [&] { return renderer.FlushPcm(); });
    const bool ended = fill.wait_for(std::chrono::seconds(5)) == std::future_status::ready &&
                       flush.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    if (!ended) renderer.SetOutputStopped(1);  // frees a fill that ignored the pause, and the flush behind it
    fill.wait();
    flush.wait();
    renderer.Pool().SetReleaseSignal(nullptr);
    ASSERT_TRUE(ended);
    std::vector<uint8_t> expected = Bytes(0, 20);
    expected.resize(40, 0);
    EXPECT_EQ(buffer, expected);
    EXPECT_EQ(renderer.Pool().Count(), 0);

    // Sound queued before a flush is gone; what the decoder queues after it plays once playback resumes.
    Queue(2000, 40, 100);
    renderer.FlushPcm();
    Queue(3000, 40, 50);
    renderer.Play();
    EXPECT_EQ(Render(40), Bytes(50, 40));
}

// A flush waits for a fill that holds a sample. Otherwise the fill, finishing after the flush, takes its
// bytes off the count of the sound the decoder queued after the flush: the count then says less than is
// queued, and at the end of the track the end of the audio comes while sound is still waiting.
TEST_F(AudioRendererTest, AFlushWaitsForAFillThatHoldsASample) {
    renderer.SetFollowClock(0);
    Queue(1000, 40);
    CEvent flushWaitsOrEnded;
    std::atomic<bool> armed{true};
    std::future<void> flush;
    int flushSeen = 0;
    renderer.onFlushAsksForLock = [&] { flushWaitsOrEnded.Set(); };
    // While the fill holds the old sample: the flush, then the decoder's sound of the new track.
    renderer.onSampleTaken = [&] {
        if (!armed.exchange(false)) return;
        flush = std::async(std::launch::async, [&] {
            t_flushing = true;
            renderer.FlushPcm();
            Queue(5000, 40, 100);
            flushWaitsOrEnded.Set();
        });
        flushSeen = flushWaitsOrEnded.Wait(5000000);
    };
    EXPECT_EQ(Render(20), Bytes(0, 20));
    ASSERT_TRUE(flush.valid());
    flush.wait();
    EXPECT_EQ(flushSeen, 1);
    EXPECT_EQ(renderer.Pool().Count(), 40) << "the fill took its bytes off the sound queued after the flush";
    EXPECT_EQ(Render(40), Bytes(100, 40));
}

// Records the lateness reports of the video renderer.
class LatenessLog : public IQualityControl {
public:
    int ReportLateness(int64_t late) override {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_reports.push_back(late);
        }
        m_changed.notify_all();
        return 0;
    }
    bool WaitFor(size_t count) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(5), [&] { return m_reports.size() >= count; });
    }
    int64_t At(size_t i) {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_reports.at(i);
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<int64_t> m_reports;
};

class VideoRendererTest : public ::testing::Test {
protected:
    void SetUp() override {
        renderer.Upstream().push_back(&decoder);
        renderer.SetClock(&time.clock);
        renderer.SetTimeBase(0.001);
        renderer.SetQualityControl(&lateness);
        renderer.Load();
    }
    void TearDown() override { renderer.Close(); }

    void Queue(int64_t ts, bool presentable, bool discontinuity = false) {
        CMediaSample sample;
        ASSERT_EQ(renderer.FramePool().GetFree(&sample), 0);
        auto* frame = static_cast<CFrame*>(sample.codecContext);
        if (frame->width == 0) {
            ASSERT_EQ(frame->Realloc(16, 16, AV_PIX_FMT_YUV420P), 0);
        }
        frame->presentable = presentable ? 1 : 0;
        sample.timeStamp = ts;
        sample.syncStart = 0;
        sample.discontinuity = discontinuity ? 1 : 0;
        ASSERT_EQ(renderer.FramePool().Put(sample), 0);
    }

    // Waits until the frame pool holds at most `count` pictures.
    bool PoolDrainsTo(int count) {
        for (int i = 0; i < 5000; ++i) {
            if (renderer.FramePool().Count() <= count) return true;
            usleep(1000);
        }
        return false;
    }

    Recorder recorder;
    VirtualClock time;
    LatenessLog lateness;
    CMediaObject decoder{CLSID_FFmpegVideoDecoder, &recorder};
    CVideoRenderer renderer{CLSID_VideoRenderer, &recorder};
};

TEST_F(VideoRendererTest, LatePicturesAreShownAtOnceAndTheirLagReported) {
    time.now = 5000;
    time.clock.Run();
    time.now = 5100;
    renderer.Prepare();
    renderer.Play();
    Queue(0, true);  // 100 ms behind the clock
    ASSERT_TRUE(lateness.WaitFor(1));
    EXPECT_EQ(lateness.At(0), 100);
    EXPECT_EQ(recorder.Count(NOTIFY_FRAME_READY), 1);
    double position = -1;
    renderer.GetCurrentTime(&position);
    EXPECT_DOUBLE_EQ(position, 0.0);
}

TEST_F(VideoRendererTest, ADiscontinuityRestartsTheClockAndReportsNoLag) {
    time.now = 1000;
    time.clock.Run();
    time.now = 9000;
    renderer.Prepare();
    renderer.Play();
    Queue(60000, false, true);
    ASSERT_TRUE(lateness.WaitFor(1));
    EXPECT_EQ(lateness.At(0), 0);
    EXPECT_EQ(time.clock.GetTime(), 0);
    EXPECT_EQ(recorder.Count(NOTIFY_FRAME_READY), 0);  // not presentable
}

TEST_F(VideoRendererTest, BeforeTheClockStartsOnePictureIsShownAndTheSeekTargetIsThePosition) {
    renderer.Prepare();
    Queue(40, true);
    Queue(80, true);
    ASSERT_TRUE(recorder.WaitFor(NOTIFY_FRAME_READY, 1));
    renderer.SetTimeBase(1.0 / 90000);
    renderer.SetSeekTarget(30.0);
    double position = 0;
    renderer.GetCurrentTime(&position);
    EXPECT_NEAR(position, 30.0, 1e-6);
    EXPECT_EQ(recorder.Count(NOTIFY_FRAME_READY), 1);  // waits for the clock before the next picture
}

// A picture taken before the seek's flush ends belongs to the position being left: the position stays the
// seek target until a picture after the flush moves it.
TEST_F(VideoRendererTest, TheSeekTargetStaysThePositionUntilAPictureAfterTheFlush) {
    renderer.SetTimeBase(1.0 / 90000);
    time.clock.Run();
    renderer.Prepare();
    renderer.SetSeekTarget(30.0);
    Queue(900000, false);  // 10 s
    ASSERT_TRUE(lateness.WaitFor(1));
    double position = 0;
    renderer.GetCurrentTime(&position);
    EXPECT_NEAR(position, 30.0, 1e-6) << "a picture of the old position moved the seek target";
    renderer.BeginFlush();
    renderer.EndFlush();
    Queue(2790000, false);  // 31 s
    ASSERT_TRUE(lateness.WaitFor(2));
    renderer.GetCurrentTime(&position);
    EXPECT_NEAR(position, 31.0, 1e-6);
}

// A picture 40 ms ahead of the clock whose drawing takes 10 ms: the thread waits out the rest, less 1 ms,
// before it takes the next picture.
TEST_F(VideoRendererTest, APictureAheadOfTheClockHoldsBackTheNextOneUntilItsTime) {
    using Clock = std::chrono::steady_clock;
    std::atomic<int> shown{0};
    std::atomic<long long> shownAt[3] = {};
    recorder.onNotify = [&](unsigned type) {
        if (type != NOTIFY_FRAME_READY) return;
        const int i = shown.fetch_add(1);
        if (i < 3) {
            shownAt[i] = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch())
                             .count();
        }
        if (i == 1) usleep(10 * 1000);  // the client draws for 10 ms
    };
    // The clock stands at 0 throughout; it started before the renderer was prepared, so no start is held.
    time.clock.Run();
    renderer.Prepare();
    Queue(0, true);
    Queue(40, true);
    Queue(40, true);
    ASSERT_TRUE(recorder.WaitFor(NOTIFY_FRAME_READY, 3));
    EXPECT_GE(shownAt[2].load() - shownAt[1].load(), 38000)
        << "microseconds from the picture 40 ms ahead to the next one";
}

// While paused the renderer takes pictures only until one has been shown, after a load and again after a
// seek's flush; then the next picture waits for play.
TEST_F(VideoRendererTest, WhilePausedPicturesAreTakenUntilOneHasBeenShown) {
    renderer.SetFollowClock(0);
    time.clock.Run();
    renderer.Prepare();
    renderer.Pause();
    Queue(0, false);
    Queue(40, true);
    Queue(80, true);
    ASSERT_TRUE(lateness.WaitFor(2));
    // The shown picture goes back to the pool just after its report.
    ASSERT_TRUE(PoolDrainsTo(1));
    EXPECT_EQ(renderer.FramePool().Count(), 1) << "a picture was taken after one was shown while paused";
    EXPECT_EQ(recorder.Count(NOTIFY_FRAME_READY), 1);

    renderer.BeginFlush();
    renderer.EndFlush();
    Queue(120, true);
    Queue(160, true);
    ASSERT_TRUE(lateness.WaitFor(3));
    ASSERT_TRUE(PoolDrainsTo(1));
    EXPECT_EQ(renderer.FramePool().Count(), 1) << "after the seek, a picture was taken after one was shown";

    renderer.Play();
    ASSERT_TRUE(lateness.WaitFor(4));
    EXPECT_EQ(recorder.Count(NOTIFY_FRAME_READY), 3);
}

// The first picture on the screen takes 800 ms to draw. The clock starts only once it is up, whether it was
// decoded before play (its first delivery then goes unseen: the screen is not ready yet, and it goes out
// again at play) or 300 ms after play: the sound, which waits for the clock, starts with it, and the
// pictures that follow are on time, not 800 ms late.
TEST_F(VideoRendererTest, TheClockStartsOnceTheFirstPictureIsOnTheScreen) {
    for (const bool decodedBeforePlay : {true, false}) {
        SCOPED_TRACE(decodedBeforePlay ? "decoded before play" : "decoded after play");
        Recorder owner;
        LatenessLog late;
        VirtualClock virtualTime;
        CMediaObject slowDecoder{CLSID_FFmpegVideoDecoder, &owner};
        CVideoRenderer sink{CLSID_VideoRenderer, &owner};
        sink.Upstream().push_back(&slowDecoder);
        sink.SetClock(&virtualTime.clock);
        sink.SetTimeBase(0.001);
        sink.SetQualityControl(&late);
        sink.Load();
        std::atomic<bool> played{false};
        std::atomic<int> slowDraws{0};
        std::atomic<int> startedWhileDrawn{-1};
        owner.onNotify = [&](unsigned type) {
            if (type != NOTIFY_FRAME_READY || !played.load() || slowDraws.exchange(1) != 0) return;
            startedWhileDrawn = virtualTime.clock.IsStarted();
            virtualTime.now += 800;
        };
        auto queue = [&](int64_t ts) {
            CMediaSample sample;
            ASSERT_EQ(sink.FramePool().GetFree(&sample), 0);
            auto* frame = static_cast<CFrame*>(sample.codecContext);
            if (frame->width == 0) {
                ASSERT_EQ(frame->Realloc(16, 16, AV_PIX_FMT_YUV420P), 0);
            }
            frame->presentable = 1;
            sample.timeStamp = ts;
            sample.syncStart = 0;
            ASSERT_EQ(sink.FramePool().Put(sample), 0);
        };
        // Play as the graph asks for it: the clock runs, then the nodes play.
        auto play = [&] {
            played = true;
            virtualTime.clock.Run();
            sink.Play();
        };
        virtualTime.now = 1000;
        sink.Prepare();
        if (decodedBeforePlay) {
            for (int64_t ts : {0, 40, 80}) queue(ts);
            ASSERT_TRUE(owner.WaitFor(NOTIFY_FRAME_READY, 1));
            play();
        } else {
            play();
            virtualTime.now += 300;
            for (int64_t ts : {0, 40, 80}) queue(ts);
        }
        ASSERT_TRUE(late.WaitFor(3));
        EXPECT_EQ(startedWhileDrawn.load(), 0) << "the clock ran while the first picture was being drawn";
        for (size_t i = 0; i < 3; ++i) EXPECT_LE(late.At(i), 0) << "picture " << i;
        EXPECT_EQ(virtualTime.clock.GetTime(), 0) << "playback time starts once the first picture is up";
        sink.Close();
    }
}

// A clock whose start waits for the first picture is let go when no picture will come to start it: at a
// seek's flush, a stop or a close, and 3 s after play was asked for without a picture; the sound, which
// waits for the clock, is never held for good.
TEST_F(VideoRendererTest, AHeldClockStartIsLetGoWhenNoPictureComes) {
    const struct {
        const char* name;
        std::function<void()> act;
    } cases[] = {
        {"a seek's flush begins", [&] { renderer.BeginFlush(); }},
        {"a stop", [&] { renderer.Stop(); }},
        {"a close", [&] { renderer.Close(); }},
        {"3 s of play without a picture", [] {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VirtualClock virtualTime;
        renderer.SetClock(&virtualTime.clock);
        renderer.Prepare();
        virtualTime.clock.Run();
        renderer.Play();
        ASSERT_EQ(virtualTime.clock.IsStarted(), 0) << "the start is held for the first picture";
        c.act();
        for (int i = 0; i < 1000 && !virtualTime.clock.IsStarted(); ++i) usleep(10 * 1000);
        EXPECT_EQ(virtualTime.clock.IsStarted(), 1);
        renderer.EndFlush();
        renderer.Close();
        renderer.SetClock(nullptr);
        renderer.Load();
    }
}

// A stop (the graph's failure sequence: stop, then close) ends the renderer's thread wherever it waits: for a
// clock that was never started, or held between two turns by a flush. It does not leave its caller waiting
// for ever.
TEST_F(VideoRendererTest, AStopEndsTheThreadWhereverItWaits) {
    const struct {
        const char* name;
        std::function<void()> hold;
    } cases[] = {
        {"a picture waits for the clock",
         [&] {
             Queue(40, true);
             ASSERT_TRUE(recorder.WaitFor(NOTIFY_FRAME_READY, 1));
         }},
        {"a flush holds the thread",
         [&] {
             renderer.BeginFlush();
             usleep(100 * 1000);  // the thread idles, then comes to the held gate
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        renderer.Prepare();
        c.hold();
        auto stop = std::async(std::launch::async, [&] { renderer.Stop(); });
        const bool stopped = stop.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
        // Ends the wait when the stop did not.
        renderer.EndFlush();
        renderer.Close();
        stop.wait();
        EXPECT_TRUE(stopped) << "the stop still waits for the renderer's thread";
        renderer.Load();
    }
}

TEST_F(VideoRendererTest, TheEndOfTheVideoIsReportedOnce) {
    renderer.SetFollowClock(0);
    time.clock.Run();
    renderer.Prepare();
    renderer.Play();
    Queue(0, true);
    decoder.EndOfStream();
    ASSERT_TRUE(recorder.WaitFor(NOTIFY_VIDEO_END, 1));
    Queue(40, true);
    ASSERT_TRUE(recorder.WaitFor(NOTIFY_FRAME_READY, 2));
    ASSERT_TRUE(lateness.WaitFor(2));
    EXPECT_EQ(lateness.At(1), 0);  // not following the clock: no lateness
    EXPECT_EQ(recorder.Count(NOTIFY_VIDEO_END), 1);
}

// The end of the video found in the turn a seek's flush begins belongs to the position being left: it is
// reported before the flush, never after it, where it would end playback at the new position.
TEST(VideoRendererEndTest, AnEndFoundAsASeekBeginsIsNotReportedAfterTheFlush) {
    Recorder owner;
    VirtualClock time;
    CMediaObject decoder{CLSID_FFmpegVideoDecoder, &owner};
    HeldEndOfStream<CVideoRenderer> renderer{CLSID_VideoRenderer, &owner};
    renderer.Upstream().push_back(&decoder);
    renderer.SetClock(&time.clock);
    renderer.SetTimeBase(0.001);
    renderer.SetFollowClock(0);
    renderer.Load();
    time.clock.Run();
    decoder.EndOfStream();
    renderer.Prepare();
    renderer.Play();
    ASSERT_TRUE(renderer.WaitEntered());

    renderer.SeekWhileTheEndIsHeld(decoder);
    EXPECT_FALSE(renderer.IsEndOfStream()) << "the new position starts with an end already reported";
    renderer.Close();
}

// A turn that finds the frame pool empty is followed by 20 ms of idling: a picture put meanwhile is taken
// at the next turn, not at once. The end of the video, reported on the renderer's thread in the very turn
// that found the pool empty, marks when that idling began.
TEST_F(VideoRendererTest, AnEmptyPoolIdlesTwentyMillisecondsBeforeTheNextTurn) {
    using Clock = std::chrono::steady_clock;
    std::atomic<long long> endedAt{0};
    std::atomic<long long> shownAt{0};
    auto sinceEpoch = [] {
        return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count();
    };
    recorder.onNotify = [&](unsigned type) {
        if (type == NOTIFY_VIDEO_END) {
            endedAt = sinceEpoch();
            Queue(0, true);
        } else if (type == NOTIFY_FRAME_READY) {
            shownAt = sinceEpoch();
        }
    };
    renderer.SetFollowClock(0);
    time.clock.Run();
    decoder.EndOfStream();
    renderer.Prepare();
    renderer.Play();
    ASSERT_TRUE(recorder.WaitFor(NOTIFY_FRAME_READY, 1));
    EXPECT_GE(shownAt.load() - endedAt.load(), 20000) << "microseconds from the empty turn to the picture";
}

// Decodes raw 16-bit PCM packets with the audio decoder's converter.
class PcmConverterTest : public ::testing::Test {
protected:
    AVCodecContext* Open(int channels) {
        const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_PCM_S16LE);
        AVCodecContext* context = avcodec_alloc_context3(codec);
        context->sample_rate = 44100;
        av_channel_layout_default(&context->ch_layout, channels);
        EXPECT_EQ(avcodec_open2(context, codec, nullptr), 0);
        return context;
    }
    static AVPacket* Packet(const std::vector<int16_t>& samples) {
        AVPacket* packet = av_packet_alloc();
        av_new_packet(packet, static_cast<int>(samples.size() * 2));
        std::memcpy(packet->data, samples.data(), samples.size() * 2);
        return packet;
    }
};

TEST_F(PcmConverterTest, APacketLargerThanTheBufferNeverOverrunsIt) {
    AVCodecContext* context = Open(2);
    std::vector<int16_t> samples(200000);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>(i);
    AVPacket* packet = Packet(samples);
    std::vector<uint8_t> out(288000 + 64, 0xAB);
    CPcmConverter converter;
    const int produced = converter.Decode(context, packet, 2, out.data(), 288000);
    EXPECT_EQ(produced, 288000);
    EXPECT_EQ(std::memcmp(out.data(), samples.data(), 288000), 0);
    EXPECT_EQ(out[288000], 0xAB);
    // What did not fit is not carried into the next packet.
    AVPacket* next = Packet({11, 12, 13, 14});
    EXPECT_EQ(converter.Decode(context, next, 2, out.data(), 288000), 8);
    EXPECT_EQ(reinterpret_cast<int16_t*>(out.data())[0], 11);
    av_packet_free(&packet);
    av_packet_free(&next);
    avcodec_free_context(&context);
}

TEST_F(PcmConverterTest, ManyChannelsAreMixedDownToTwoAndMonoStaysMono) {
    const struct {
        int inChannels, outChannels;
    } cases[] = {{6, 2}, {1, 1}, {2, 2}};
    for (const auto& c : cases) {
        AVCodecContext* context = Open(c.inChannels);
        AVPacket* packet = Packet(std::vector<int16_t>(static_cast<size_t>(100 * c.inChannels), 1000));
        std::vector<uint8_t> out(4096);
        CPcmConverter converter;
        EXPECT_EQ(converter.Decode(context, packet, c.outChannels, out.data(), 4096), 100 * 2 * c.outChannels);
        EXPECT_NE(reinterpret_cast<int16_t*>(out.data())[0], 0);
        av_packet_free(&packet);
        avcodec_free_context(&context);
    }
}

}  // namespace
}  // namespace playback_test

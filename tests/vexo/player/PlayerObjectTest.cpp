#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <future>
#include <thread>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/media/AudioOutputUnit.h"
#include "platform/ui/Pasteboard.h"
#include "playercore/Core/AudioRenderer.h"
#include "playercore/Core/ESRenderer.h"
#include "playercore/Core/Guid.h"
#include "playercore/Core/PlayerGraphManager.h"
#include "playercore/Core/MediaLibraryHooks.h"
#include "playercore/Core/VexoPlayer.h"
#include "playercore/VexoPlayerAPI.h"
#include "tests/playercore/streaming/GrowingFileServer.h"
#include "tests/support/KesuTest.h"
#include "tests/support/TimeScale.h"
#include "tests/vexo/player/ChildChecks.h"
#include "tests/vexo/player/MediaFixtures.h"
#include "tests/vexo/player/RecordingDelegate.h"
#include "vexo/foundation/VXDevice.h"
#include "vexo/player/EAGLView.h"
#include "vexo/player/VXCoreAudio.h"
#include "vexo/player/VXFFmpegPlayer.h"
#include "vexo/player/VXFFmpegPlayerView.h"
#include "vexo/player/VXVideoPlayer.h"

extern "C" {
#include <libavutil/frame.h>
}

using namespace vexo;
using player_test::FixtureFolder;

namespace {

// Raises an event through the callback the player object registered with the core.
void Raise(int event, intptr_t data) {
    const ios_vexo_player::CallbackData registration =
        ios_vexo_player::VexoPlayerInstance()->GetCallbackData(event);
    ASSERT_NE(registration.callback, nullptr) << "no callback for event " << event;
    registration.callback(registration.userData, data);
}

template <class T>
intptr_t Address(T& value) {
    return reinterpret_cast<intptr_t>(&value);
}

class PlayerObjectTest : public KesuTest {
protected:
    // player, with delegate, has loaded clip; the clip's sound made its output through sink.
    void LoadThroughSink(const std::string& clip, std::shared_ptr<platform::AudioSink> sink) {
        platform::AudioOutputUnit::setDefaultSink(std::move(sink));
        player = VXFFmpegPlayer::create();
        ASSERT_TRUE(player);
        delegate = std::make_shared<RecordingDelegate>();
        player->setDelegate(delegate);
        ASSERT_EQ(player->load(clip.c_str(), 0, false), 1);
        ASSERT_TRUE(runUntil([&] { return delegate->count("loadFinished") == 1; }, 10));
        ASSERT_NE(player->audioService(), nullptr);
    }
    decltype(VXFFmpegPlayer::create()) player;
    std::shared_ptr<RecordingDelegate> delegate;
};

TEST(PlayerTablesTest, TextureSidesArePowersOfTwoWithAFloorOf1024FromHalfASide) {
    const struct {
        uint32_t side, texture;
    } kSides[] = {{0, 0},       {1, 1},       {200, 256},  {256, 256},  {257, 1024},
                  {480, 1024},  {512, 1024},  {513, 1024}, {854, 1024}, {1024, 1024},
                  {1025, 2048}, {1280, 2048}, {1920, 2048}};
    for (const auto& row : kSides) EXPECT_EQ(VXFFmpegPlayer::textureSide(row.side), row.texture) << row.side;
}

TEST(PlayerTablesTest, DeviceClassIsTheFirstMatchingModel) {
    const struct {
        const char* machine;
        int32_t deviceClass;
    } kModels[] = {{"iPhone1,1", 2}, {"iPhone1,2", 3}, {"iPhone2,1", 4}, {"iPhone3,1", 5}, {"iPhone4,1", 6},
                   {"iPod1,1", 7},   {"iPod2,1", 8},   {"iPod3,1", 9},   {"iPod4,1", 10},  {"iPad1,1", 11},
                   {"iPad2,1", 12},  {"iPad3,3", 13},  {"i386", 1},      {"x86_64", 1},    {"AppleTV2,1", 0},
                   {"iPhone5,1", 0}, {"iPad4,1", 0},   {"iPhone1,3", 0}, {"", 0}};
    for (const auto& row : kModels)
        EXPECT_EQ(VXFFmpegPlayer::deviceClassOfMachine(row.machine), row.deviceClass) << row.machine;
}

TEST(PlayerTablesTest, OpenGLES2OnlyForCapableModelsFromSystem5) {
    const struct {
        const char* machine;
        float version;
        bool es2;
    } kChoices[] = {{"iPad2,1", 4.3f, false}, {"iPad2,1", 5.0f, true},    {"iPhone2,1", 6.0f, false},
                    {"x86_64", 6.1f, true},   {"iPod2,1", 6.0f, false},   {"iPhone3,1", 5.1f, true},
                    {"iPod4,1", 5.0f, true},  {"AppleTV2,1", 6.0f, false}};
    for (const auto& row : kChoices)
        EXPECT_EQ(EAGLView::ShouldUseOpengles2x(row.machine, row.version), row.es2)
            << row.machine << " " << row.version;
}

TEST(PlayerTablesTest, StreamDescriptionFromRateChannelsAndSampleFormat) {
    using platform::kAudioFormatLinearPCM;
    const struct {
        double rate;
        int32_t channels, code;
        uint32_t bits, bytesPerFrame, flags;
    } kFormats[] = {
        {44100, 2, 1, 16, 4, 12},  // signed 16-bit stereo
        {48000, 6, 3, 32, 24, 9},  // float, six channels
        {44100, 2, 4, 64, 16, 9},  // double
        {22050, 1, 0, 8, 1, 8},    // unsigned 8-bit: packed, not signed
        {44100, 2, 2, 32, 8, 12},  // signed 32-bit
        {44100, 2, 9, 16, 4, 12},  // any other code: signed 16-bit
    };
    for (const auto& row : kFormats) {
        const platform::AudioStreamBasicDescription d =
            VXCoreAudio::streamDescription(row.rate, row.channels, row.code);
        SCOPED_TRACE(row.code);
        EXPECT_EQ(d.mSampleRate, row.rate);
        EXPECT_EQ(d.mFormatID, kAudioFormatLinearPCM);
        EXPECT_EQ(d.mFormatFlags, row.flags);
        EXPECT_EQ(d.mBitsPerChannel, row.bits);
        EXPECT_EQ(d.mChannelsPerFrame, static_cast<uint32_t>(row.channels));
        EXPECT_EQ(d.mBytesPerFrame, row.bytesPerFrame);
        EXPECT_EQ(d.mBytesPerPacket, row.bytesPerFrame);
        EXPECT_EQ(d.mFramesPerPacket, 1u);
        EXPECT_EQ(d.mReserved, 0u);
        // The unit takes every description the player gives it.
        auto unit = platform::AudioOutputUnit::create();
        EXPECT_EQ(unit->setStreamFormat(d), platform::kAudioNoErr);
    }
}

TEST_F(PlayerObjectTest, EventsReachTheDelegateWithTheirValues) {
    auto player = VXFFmpegPlayer::create();
    ASSERT_TRUE(player);
    auto delegate = std::make_shared<RecordingDelegate>();
    player->setDelegate(delegate);

    double progress = 0.999;
    Raise(PLAYER_EVENT_BUFFERING_PROGRESS, Address(progress));
    progress = 1.0;
    Raise(PLAYER_EVENT_BUFFERING_PROGRESS, Address(progress));
    int64_t position = int64_t{1} << 33;
    Raise(PLAYER_EVENT_SEEK_POSITION, Address(position));
    position += 7;
    Raise(PLAYER_EVENT_READ_INDEX, Address(position));
    Raise(PLAYER_EVENT_ERROR, -5);
    uint32_t size = 854u | (480u << 16);
    Raise(PLAYER_EVENT_PREPARE_TEXTURE, Address(size));
    size = 1280u | (720u << 16);
    Raise(PLAYER_EVENT_PREPARE_TEXTURE, Address(size));
    Raise(PLAYER_EVENT_WAIT_NETWORK_DATA, 0);
    Raise(PLAYER_EVENT_RESUME_FROM_WAIT, 0);
    Raise(PLAYER_EVENT_RENDER_FRAME, 0);  // a null frame reaches nobody
    AVFrame* frame = av_frame_alloc();
    Raise(PLAYER_EVENT_RENDER_FRAME, reinterpret_cast<intptr_t>(frame));
    int32_t speed = 0;
    Raise(PLAYER_EVENT_DOWNLOAD_SPEED, Address(speed));
    int32_t allowed = 1;
    Raise(PLAYER_EVENT_PLATFORM_QUERY, Address(allowed));
    Raise(PLAYER_EVENT_IGNORED, 0);

    EXPECT_EQ(delegate->calls(),
              (std::vector<std::string>{"updateBufferingProgress 99", "updateBufferingProgress 100",
                                        "notifySeekPos 8589934592", "notifyReadIndex 8589934599",
                                        "encounterError -5", "setPrepareTexture 1024 1024 854 480",
                                        "setPrepareTexture 2048 1024 1280 720", "waitNetworkData",
                                        "resumeFromWaitNetworkData", "frame", "getDownloadSpeed"}));
    EXPECT_EQ(speed, 321);
    EXPECT_EQ(allowed, 1);

    // A delegate without the frame operation gets no frames.
    auto noFrames = std::make_shared<RecordingDelegate>(false);
    player->setDelegate(noFrames);
    Raise(PLAYER_EVENT_RENDER_FRAME, reinterpret_cast<intptr_t>(frame));
    EXPECT_TRUE(noFrames->calls().empty());
    // Without a delegate nothing is sent and nothing fails.
    player->setDelegate({});
    Raise(PLAYER_EVENT_ERROR, -1);
    Raise(PLAYER_EVENT_BUFFERING_PROGRESS, Address(progress));
    av_frame_free(&frame);
}

TEST_F(PlayerObjectTest, EachLoadClosesOnceAndTearsItsAudioDownOnce) {
    auto player = VXFFmpegPlayer::create();
    ASSERT_TRUE(player);
    auto delegate = std::make_shared<RecordingDelegate>();
    player->setDelegate(delegate);

    Raise(PLAYER_EVENT_LOAD_FINISHED, 0);
    Raise(PLAYER_EVENT_CREATE_AUDIO_SERVICE, 0);
    ASSERT_NE(player->audioService(), nullptr);
    Raise(PLAYER_EVENT_UNLOAD_FINISHED, 0);
    EXPECT_EQ(player->audioService(), nullptr);
    EXPECT_EQ(delegate->count("closeFinished"), 1);

    // A second unload without a load in between is ignored and leaves a new audio output alone.
    EXPECT_EQ(player->createAudioService(), 1);
    Raise(PLAYER_EVENT_UNLOAD_FINISHED, 0);
    EXPECT_NE(player->audioService(), nullptr);
    EXPECT_EQ(delegate->count("closeFinished"), 1);

    Raise(PLAYER_EVENT_LOAD_FINISHED, 0);
    Raise(PLAYER_EVENT_UNLOAD_FINISHED, 0);
    EXPECT_EQ(player->audioService(), nullptr);
    EXPECT_EQ(delegate->count("closeFinished"), 2);
    EXPECT_EQ(delegate->count("loadFinished"), 2);
}

// A sink whose first close holds the output's stop until released.
class HeldCloseSink : public platform::AudioSink {
public:
    bool open(const platform::AudioStreamBasicDescription&) override { return true; }
    void write(const void*, std::size_t) override {}
    void close() override {
        if (m_closes++ != 0) return;
        m_closing.set_value();
        m_release.get_future().wait();
    }
    std::promise<void> m_closing, m_release;

private:
    std::atomic<int> m_closes{0};
};

// The main thread tears the audio output down (the application going inactive, the object's end) while
// the graph thread reports the close: the report's teardown finds the output already taken and goes on.
TEST_F(PlayerObjectTest, AnAudioTeardownOnTwoThreadsStopsTheOutputOnce) {
    FixtureFolder folder;
    const std::string clip = player_test::Clip(folder, "av.mp4", "160x120", 1.0);
    ASSERT_FALSE(clip.empty());
    auto sink = std::make_shared<HeldCloseSink>();
    // The loaded clip's sound makes the output, running with the clip's format.
    ASSERT_NO_FATAL_FAILURE(LoadThroughSink(clip, sink));
    ASSERT_TRUE(player->audioService()->audioUnit()->isRunning());

    std::thread leaving([&] { player->destroyAudioService(); });
    sink->m_closing.get_future().wait();
    std::thread graph([] { Raise(PLAYER_EVENT_UNLOAD_FINISHED, 0); });
    const bool reported = runUntil([&] { return delegate->count("closeFinished") == 1; }, 10);
    sink->m_release.set_value();
    leaving.join();
    graph.join();
    EXPECT_TRUE(reported) << "the close's report waited for the other thread's stop";
    EXPECT_EQ(player->audioService(), nullptr);
    EXPECT_EQ(delegate->count("closeFinished"), 1);
}

TEST_F(PlayerObjectTest, PlaybackFinishedArrivesOnTheMainThreadOnlyWhileTheObjectLives) {
    auto player = VXFFmpegPlayer::create();
    ASSERT_TRUE(player);
    auto delegate = std::make_shared<RecordingDelegate>();
    player->setDelegate(delegate);
    std::thread renderer([] { Raise(PLAYER_EVENT_PLAYBACK_FINISHED, 0); });
    renderer.join();
    EXPECT_EQ(delegate->count("playbackDidFinish"), 0);  // queued, not delivered on the raising thread
    EXPECT_TRUE(runUntil([&] { return delegate->count("playbackDidFinish") == 1; }));

    // Raised, then the object is freed before the main thread gets to it: nobody is called.
    Raise(PLAYER_EVENT_PLAYBACK_FINISHED, 0);
    player.reset();
    runUntil([] { return false; }, 0.05);
    EXPECT_EQ(delegate->count("playbackDidFinish"), 1);
}

// What a held delivery shares with the test; it outlives the delegate.
struct DeliveryHold {
    std::promise<void> delivering, release;
    std::atomic<int> ends{0};
    std::atomic<bool> endedOnMain{false};
};

// A delegate that holds its delivery of a load or a picture until released, and notes where it ends.
class HeldDeliveryDelegate : public RecordingDelegate {
public:
    explicit HeldDeliveryDelegate(DeliveryHold& hold) : m_hold(hold) {}
    ~HeldDeliveryDelegate() override {
        m_hold.endedOnMain = platform::RunLoop::isMainThread();
        ++m_hold.ends;
    }
    void loadFinished(void*) override { hold(); }
    void refreshWithVideoFrameBufferData(const AVFrame*) override { hold(); }

private:
    void hold() {
        m_hold.delivering.set_value();
        m_hold.release.get_future().wait();
    }
    DeliveryHold& m_hold;
};

// The screen closes while a core thread delivers to it: the delivery's reference was the last one, and
// the screen (with the player object and the core it owns) ends on the main thread, not on the core's.
TEST_F(PlayerObjectTest, ADelegateLeftDuringADeliveryEndsOnTheMainThread) {
    AVFrame* frame = av_frame_alloc();
    const struct {
        const char* name;
        int event;
        intptr_t data;
    } kDeliveries[] = {{"event", PLAYER_EVENT_LOAD_FINISHED, 0},
                       {"picture", PLAYER_EVENT_RENDER_FRAME, reinterpret_cast<intptr_t>(frame)}};
    for (const auto& row : kDeliveries) {
        SCOPED_TRACE(row.name);
        auto player = VXFFmpegPlayer::create();
        ASSERT_TRUE(player);
        DeliveryHold hold;
        auto delegate = std::make_shared<HeldDeliveryDelegate>(hold);
        player->setDelegate(delegate);
        std::thread core([&] { Raise(row.event, row.data); });
        hold.delivering.get_future().wait();
        delegate.reset();
        hold.release.set_value();
        core.join();
        EXPECT_TRUE(runUntil([&] { return hold.ends.load() == 1; }));
        EXPECT_TRUE(hold.endedOnMain.load());
    }
    av_frame_free(&frame);
}

TEST_F(PlayerObjectTest, OperationsThatMustNotReachTheCore) {
    auto player = VXFFmpegPlayer::create();
    ASSERT_TRUE(player);
    EXPECT_FALSE(player->isPlayed());
    EXPECT_FALSE(player->isPaused());
    EXPECT_EQ(player->seek(3.0), 0);  // neither playing nor paused
    for (int version : {0, 3, -1}) EXPECT_EQ(player->setOpenGLVersion(version), -1) << version;

    EXPECT_EQ(player->createAudioService(), 1);
    VXCoreAudio* first = player->audioService();
    EXPECT_EQ(player->createAudioService(), 0);
    EXPECT_EQ(player->audioService(), first);
    EXPECT_EQ(player->destroyAudioService(), 0);
    EXPECT_EQ(player->audioService(), nullptr);
    EXPECT_EQ(player->destroyAudioService(), 0);
    EXPECT_EQ(player->switchAudioTrackService(), 0);
}

TEST_F(PlayerObjectTest, AudioOutputStartsOnceAndStopsHarmlessly) {
    VXCoreAudio audio;
    EXPECT_TRUE(audio.stop());  // never started
    EXPECT_TRUE(audio.start());
    platform::AudioOutputUnit* unit = audio.audioUnit();
    ASSERT_NE(unit, nullptr);
    EXPECT_TRUE(audio.start());
    EXPECT_EQ(audio.audioUnit(), unit);
    EXPECT_TRUE(audio.stop());
    EXPECT_EQ(audio.audioUnit(), nullptr);
    EXPECT_TRUE(audio.stop());

    // No output component: no unit, and the player goes on without sound.
    platform::AudioOutputUnit::setOutputAvailable(false);
    VXCoreAudio silent;
    EXPECT_FALSE(silent.start());
    EXPECT_EQ(silent.audioUnit(), nullptr);
    EXPECT_TRUE(silent.stop());
}

TEST_F(PlayerObjectTest, RenderCallbackFillsTheBufferInPlaceThroughTheCore) {
    auto player = VXFFmpegPlayer::create();
    ASSERT_TRUE(player);
    std::vector<uint8_t> buffer(4096, 0xAB);
    platform::AudioBufferList list;
    list.mNumberBuffers = 1;
    list.mBuffers[0].mDataByteSize = static_cast<uint32_t>(buffer.size());
    list.mBuffers[0].mData = buffer.data();
    EXPECT_EQ(VXCoreAudio::render(nullptr, nullptr, nullptr, 0, 1024, &list), 0);
    EXPECT_EQ(list.mBuffers[0].mDataByteSize, 4096u);
    EXPECT_EQ(list.mBuffers[0].mData, buffer.data());
}

// A device whose buffer holds a quarter second of sound.
class QuarterSecondDeviceSink : public platform::AudioSink {
public:
    bool open(const platform::AudioStreamBasicDescription&) override { return true; }
    void write(const void*, std::size_t) override {}
    void close() override {}
    double latency() const override { return 0.25; }
    bool hasDeviceBuffer() const override { return true; }
};

// Each render request tells the core how long the output takes to be heard, so that the core hands sound
// out that far ahead of the pictures; without it the sound trails the picture by the device's buffer.
TEST_F(PlayerObjectTest, RenderRequestsTellTheCoreTheOutputsLatency) {
    FixtureFolder folder;
    const std::string clip = player_test::Clip(folder, "av.mp4", "160x120", 1.0);
    ASSERT_FALSE(clip.empty());
    ASSERT_NO_FATAL_FAILURE(LoadThroughSink(clip, std::make_shared<QuarterSecondDeviceSink>()));
    auto* renderer = dynamic_cast<ios_vexo_player::CAudioRenderer*>(
        ios_vexo_player::VexoPlayerInstance()->GraphManager()->FindNode(ios_vexo_player::CLSID_AudioRenderer));
    ASSERT_NE(renderer, nullptr);

    std::vector<uint8_t> buffer(4096, 0);
    platform::AudioBufferList list;
    list.mNumberBuffers = 1;
    list.mBuffers[0].mDataByteSize = static_cast<uint32_t>(buffer.size());
    list.mBuffers[0].mData = buffer.data();
    EXPECT_EQ(VXCoreAudio::render(player->audioService(), nullptr, nullptr, 0, 1024, &list), 0);
    EXPECT_EQ(renderer->OutputLatency(), 250);
    player->close();
    EXPECT_TRUE(runUntil([&] { return delegate->count("closeFinished") == 1; }, 10));
}

// The adapter against a real core: local files as paths, other URLs as text with remote on.
class VideoPlayerAdapterTest : public KesuTest {
protected:
    static void SetUpTestSuite() {
        s_folder = new FixtureFolder();
        // A name that a URL's text would spell differently from its path.
        s_clip = player_test::Clip(*s_folder, "my clip 100%.mp4", "160x120", 1.0, false);
    }
    static void TearDownTestSuite() {
        delete s_folder;
        s_folder = nullptr;
    }
    static FixtureFolder* s_folder;
    static std::string s_clip;
};
FixtureFolder* VideoPlayerAdapterTest::s_folder = nullptr;
std::string VideoPlayerAdapterTest::s_clip;

TEST_F(VideoPlayerAdapterTest, StateFollowsTheCoreAndAFileURLOpensAsItsPath) {
    ASSERT_FALSE(s_clip.empty());
    auto pasteboard = platform::Pasteboard::generalPasteboard();
    pasteboard->setString("what the user copied");
    auto adapter = VXVideoPlayer::create();
    ASSERT_TRUE(adapter->player());
    auto delegate = std::make_shared<RecordingDelegate>();
    adapter->setDelegate(delegate);
    EXPECT_EQ(adapter->delegate(), delegate);

    ASSERT_TRUE(adapter->loadMediaFile(platform::URL::fileURLWithPath(s_clip), true, 0));
    ASSERT_TRUE(runUntil([&] { return delegate->count("loadFinished") == 1; }));
    EXPECT_EQ(ios_vexo_player::DemuxerIndexDeferCheck(), 0) << "a local file reaches the core with remote off";
    EXPECT_EQ(adapter->state(), 2);
    EXPECT_NEAR(adapter->duration(), 1.0, 0.1);
    EXPECT_EQ(pasteboard->string(), std::optional<std::string>("what the user copied"));

    adapter->play();
    EXPECT_TRUE(runUntil([&] { return adapter->state() == 1; }));
    adapter->pause();
    EXPECT_EQ(adapter->state(), 2);
    adapter->stop();  // closes, as close and closeVideo do
    EXPECT_TRUE(runUntil([&] { return delegate->count("closeFinished") == 1; }));
    EXPECT_EQ(adapter->state(), 4);
}

TEST_F(VideoPlayerAdapterTest, ANetworkURLOpensAsTextWithRemoteOn) {
    ASSERT_FALSE(s_clip.empty());
    std::vector<uint8_t> content = player_test::ReadFile(s_clip);
    const auto size = static_cast<int64_t>(content.size());
    streaming_test::GrowingFileServer server(std::move(content), size);
    ASSERT_TRUE(server.Start());
    auto adapter = VXVideoPlayer::create();
    auto delegate = std::make_shared<RecordingDelegate>();
    adapter->setDelegate(delegate);
    const auto url =
        platform::URL::URLWithString("http://127.0.0.1:" + std::to_string(server.Port()) + "/clip.mp4");
    ASSERT_TRUE(url);
    ASSERT_TRUE(adapter->loadMediaFile(*url, false, 0));
    EXPECT_TRUE(runUntil([&] { return delegate->count("loadFinished") == 1; }, 10));
    EXPECT_EQ(ios_vexo_player::DemuxerIndexDeferCheck(), 1) << "a network URL reaches the core with remote on";
    EXPECT_FALSE(server.Requests().empty());
    adapter->close();
    EXPECT_TRUE(runUntil([&] { return delegate->count("closeFinished") == 1; }, 10));
    server.Stop();
}

// A process without OpenGL ES: no renderer makers, so the view gets no renderer; the adapter tells the core,
// which drops the pictures while the sound plays to the end.
void PlayWithoutRenderer(player_test::Checks& checks) {
    ios_vexo_player::SetRendererMakers(nullptr, nullptr);
    platform::Clock::useRealClock();
    FixtureFolder folder;
    const std::string clip = player_test::Clip(folder, "av.mp4", "160x120", 1.0);
    checks.expect(!clip.empty(), "the clip was made");
    if (clip.empty()) return;
    auto wav = std::make_shared<platform::WAVFileSink>(folder.Path("out.wav"));
    platform::AudioOutputUnit::setDefaultSink(wav);

    auto view = VXFFmpegPlayerView::create(platform::Rect{0, 0, 320, 240});
    checks.expect(view->openGLVersion() == 0, "no renderer, version " + std::to_string(view->openGLVersion()));
    auto adapter = VXVideoPlayer::create();
    auto delegate = std::make_shared<RecordingDelegate>();
    adapter->setDelegate(delegate);
    adapter->setOpenGLVersion(view->openGLVersion());
    const auto wait = [](const std::function<bool()>& done, double seconds) {
        return platform::RunLoop::main().runUntil(done, seconds * kesu_test::timeScale());
    };
    const bool loading = adapter->loadMediaFile(platform::URL::fileURLWithPath(clip), true, 0);
    checks.expect(loading, "the load was accepted");
    if (!loading) return;
    const bool loaded = wait([&] { return delegate->count("loadFinished") == 1; }, 15);
    checks.expect(loaded, "loadFinished");
    if (!loaded) return;
    adapter->play();
    checks.expect(wait([&] { return delegate->count("playbackDidFinish") == 1; }, 10),
                  "playbackDidFinish");
    adapter->close();
    checks.expect(wait([&] { return delegate->count("closeFinished") == 1; }, 15), "closeFinished");
    adapter.reset();

    const std::vector<uint8_t> bytes = player_test::ReadFile(folder.Path("out.wav"));
    checks.expect(bytes.size() > 44u, "sound was written");
    size_t sounding = 0;
    for (size_t i = 44; i + 1 < bytes.size(); i += 2)
        sounding += std::abs(static_cast<int16_t>(bytes[i] | bytes[i + 1] << 8)) > 1000;
    checks.expect(sounding > 44100u / 2,
                  "less than a quarter second of the tone was played: " + std::to_string(sounding) + " samples");
}

[[noreturn]] void RunWithoutRenderer() {
    player_test::Checks checks;
    PlayWithoutRenderer(checks);
    checks.finish();
}

// The process-wide renderer is made once and kept, and a case that registered the OpenGL ES renderers
// leaves one behind: this case runs in a process of its own, re-run from the start.
TEST_F(VideoPlayerAdapterTest, WithoutOpenGLThePictureIsDroppedAndTheSoundStillPlays) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(RunWithoutRenderer(), ::testing::ExitedWithCode(0), "");
}

}  // namespace

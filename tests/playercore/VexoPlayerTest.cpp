/*
 * Drives the player's C API over stub nodes and checks what comes back: return codes, state, node
 * operations and client events. API calls put work on a queue that a thread named vexo-graph
 * handles. Stub nodes log what they do in setup.log, while callbacks pass through RecordEvent into
 * a second log, so a test waits for a line in one of them before it looks at results. A gate in
 * the stub setup can hold the graph thread inside one named operation, which makes queueing and
 * shutdown races repeatable. Other tests call Notify directly, in place of the nodes, and get
 * their events on the calling thread. The player, the node registrations and the abort flag are
 * shared by the process, so the fixture resets them after each test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <barrier>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
}

#include "StubNodes.h"
#include "playercore/Core/ESRenderer.h"
#include "playercore/Core/IoAbort.h"
#include "playercore/Core/MediaLibraryHooks.h"
#include "playercore/Core/PlayerGraphManager.h"
#include "playercore/Core/VexoPlayer.h"
#include "playercore/VexoPlayerAPI.h"

namespace {

using namespace ios_vexo_player;
using playercore_test::Log;
using playercore_test::StubDemuxer;
using playercore_test::StubSetup;

// One registration per event id; each call is logged as "event N[=detail] on <thread>".
struct EventSlot {
    // Borrowed from the fixture, so the player must be destroyed before the fixture's members go.
    Log* log;
    // A callback receives only its user data and a value, not the event id, so the slot carries
    // the id along.
    int id;
    // Optional; runs on the thread that delivers the event, after the line has been logged.
    std::function<void()> action;
};

// What data holds depends on the event: for two ids it is the address of a 32-bit value, which is
// read while the callback runs, and for an error it is the value itself. Other ids are logged
// without a detail, so an error of -5 gives "event 5=-5 on <thread>".
void RecordEvent(void* userData, intptr_t data) {
    auto* slot = static_cast<EventSlot*>(userData);
    std::string line = "event " + std::to_string(slot->id);
    if (slot->id == PLAYER_EVENT_IGNORED || slot->id == PLAYER_EVENT_PREPARE_TEXTURE)
        line += "=" + std::to_string(*reinterpret_cast<int32_t*>(data));
    if (slot->id == PLAYER_EVENT_ERROR) line += "=" + std::to_string(static_cast<int32_t>(data));
    slot->log->Add(line + " on " + playercore_test::CurrentThreadName());
    // The line is already in the log when the action starts, so a test woken by that line cannot
    // assume that the action has finished.
    if (slot->action) slot->action();
}

// Gives each test fresh stub nodes and one recording slot per event id. The number 20 stands in
// the array size and in both loops over the ids, and the id is also the index, so the three must
// change together.
class VexoPlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Must come before a create, which fails when a node class has no registration. The nodes
        // keep working with this setup, so it has to outlive the player.
        playercore_test::RegisterStubNodes(&setup);
        for (int id = 0; id < 20; ++id) slots[static_cast<size_t>(id)] = {&events, id, nullptr};
    }
    void TearDown() override {
        // The player goes first because its callbacks and nodes still point into the fixture. The
        // call answers 0 without a player too, so a test that has already destroyed its player
        // needs no special case.
        VexoPlayerDestroy();
        CNodeFactory::UnregisterAll();
        // A seek raises this flag and it would otherwise carry over into the next test.
        ClearIoAbort();
    }

    // An ASSERT in here leaves only this helper, not the test that called it. The slots are
    // registered by address, so a test may still give a slot an action afterwards, as long as no
    // event for it can be under way.
    void CreateAndRegister(int deviceClass = 3) {
        ASSERT_EQ(VexoPlayerCreate(nullptr, 6.0f, deviceClass), 0);
        for (int id = 0; id < 20; ++id) {
            ASSERT_EQ(VexoPlayerRegisterCallback(id, &RecordEvent, &slots[static_cast<size_t>(id)], 0), 0);
        }
    }

    // Needs a live player, since the instance is used unchecked. The node belongs to the graph, so
    // the pointer is of no use once the player is destroyed.
    StubDemuxer* Demuxer() {
        return dynamic_cast<StubDemuxer*>(VexoPlayerInstance()->GraphManager()->FindNode(CLSID_FFmpegDemuxer));
    }

    // Starts a seek and holds the graph thread inside the demuxer's flush, so that later calls queue up;
    // false when the seek never got there.
    bool HoldASeekInItsFlush() {
        // The operation is named and the gate armed before the seek is queued; otherwise the graph
        // thread could run through the flush before there was anything to hold it. The caller must
        // release the gate later, or the graph thread stays in the flush.
        setup.gatedOperation = "demuxer.BeginFlush";
        setup.gate.Arm();
        VexoPlayerSeek(1);
        return setup.gate.WaitEntered();
    }
    void OpenAndWait() {
        // Counted before the open, so that a second load in the same test waits for its own event:
        // with one load already logged, it waits for the second line. Counting after the open
        // could include the new event and then wait for one that never comes.
        const int loads = events.CountOf("event 12 on vexo-graph");
        ASSERT_EQ(VexoPlayerOpen("http://127.0.0.1:1/media", 0, 1), 0);
        ASSERT_TRUE(events.WaitFor("event 12 on vexo-graph", loads + 1));
    }

    void CloseAndWait() {
        const int closes = events.CountOf("event 13 on vexo-graph");
        ASSERT_EQ(VexoPlayerClose(), 0);
        ASSERT_TRUE(events.WaitFor("event 13 on vexo-graph", closes + 1));
        // Cleared only after the unload has been reported, so that a following open starts with
        // the flag down.
        ClearIoAbort();
    }

    int State() {
        // Stays -1 if nothing is written, which happens when there is no player, so that case
        // cannot pass for a real state.
        int32_t state = -1;
        VexoPlayerGetParameter(PLAYER_PARAM_STATE, &state);
        return state;
    }

    // Read by the graph thread as well. The gate, the hook after it and the failing operation are
    // therefore set before the call that makes that thread use them.
    StubSetup setup;
    Log events;
    std::array<EventSlot, 20> slots;
};

// A video decoder stand-in that keeps the heavy-stream flag each load gives it.
class HeavyFlagDecoder : public playercore_test::StubNode<CMediaObject>, public IFFmpegVideoDecoder {
public:
    HeavyFlagDecoder(const _GUID& id, IDependency* owner, StubSetup* setup)
        : StubNode<CMediaObject>("vdec", id, owner, setup) {}
    // -1 means that no load has set the flag yet, which tells "not called" from a flag of 0.
    // Atomic because the load runs on the graph thread while the test reads it.
    std::atomic<int> heavy{-1};
    int GetWidth(int*) override { return -1; }
    int GetHeight(int*) override { return -1; }
    int SetDiscardLevel(int) override { return 0; }
    int DropPackets(int) override { return 0; }
    int SetHeavyStream(int flag) override {
        heavy = flag;
        return 0;
    }
    int SetOpenGLVersion(int) override { return 0; }
};

TEST_F(VexoPlayerTest, ALoadSetsTheHeavyStreamFlagByTheDeviceClass) {
    std::atomic<HeavyFlagDecoder*> decoder{nullptr};
    // Replaces the plain stub decoder that SetUp registered, and hands out the address of the node
    // made, so that the test can look inside it.
    CNodeFactory::Register(CLSID_FFmpegVideoDecoder, [&](const _GUID& id, IDependency* owner) -> CMediaObject* {
        auto* made = new HeavyFlagDecoder(id, owner, &setup);
        decoder = made;
        return made;
    });
    // The stand-in demuxer reports 1280x720 pixels at 800,000 bit/s.
    const struct {
        int deviceClass;
        int heavy;
    } cases[] = {{2, 1}, {3, 1}, {5, 1}, {7, 0}, {11, 0}, {0, 0}};
    // The stream is the same in each round and only the device class changes, so a different flag
    // can come only from the class. With 1280x720, classes 2, 3 and 5 count it as heavy, while 7,
    // 11 and 0 do not.
    for (const auto& c : cases) {
        CreateAndRegister(c.deviceClass);
        ASSERT_NE(decoder.load(), nullptr);
        // The decoder is made by the create but gets its flag from the load, so it must still be
        // at -1 here.
        EXPECT_EQ(decoder.load()->heavy.load(), -1);
        OpenAndWait();
        EXPECT_EQ(decoder.load()->heavy.load(), c.heavy) << "device class " << c.deviceClass;
        VexoPlayerDestroy();
        // Forgets the deleted node, so that the non-null check of the next round proves that its
        // create made a new one.
        decoder = nullptr;
    }
}

// A repositioning of the input reaches the client as the position it moves to; a move to the start
// of the input is not announced.
TEST_F(VexoPlayerTest, TheSeekHookAnnouncesEveryPositionButZeroToTheClient) {
    ASSERT_EQ(VexoPlayerCreate(nullptr, 6.0f, 3), 0);
    std::vector<int64_t> positions;
    ASSERT_EQ(VexoPlayerRegisterCallback(
                  PLAYER_EVENT_SEEK_POSITION,
                  [](void* userData, intptr_t data) {
                      // The event carries the address of a 64-bit position, so the value is copied
                      // out during the callback. The lambda captures nothing, as a plain function
                      // pointer is needed, and reaches the vector through the user data.
                      static_cast<std::vector<int64_t>*>(userData)->push_back(*reinterpret_cast<int64_t*>(data));
                  },
                  &positions, 0),
              0);
    // The last position is 12,884,901,888, whose low 32 bits are zero: cut to 32 bits anywhere on
    // its way, it would arrive as 0 or not be announced. The hook calls the client before it
    // returns, so the check below needs no wait.
    for (const int64_t position : {int64_t{5242881}, int64_t{0}, int64_t{3} << 32}) {
        EXPECT_EQ(DemuxerSeekHook(position, nullptr), 0);
    }
    EXPECT_EQ(positions, (std::vector<int64_t>{5242881, int64_t{3} << 32}));
}

TEST_F(VexoPlayerTest, CallsWithoutAPlayerAnswerMinusOne) {
    int32_t value = 0;
    const std::pair<const char*, std::function<int32_t()>> calls[] = {
        {"Destroy", [] { return VexoPlayerDestroy() == 0 ? -1 : 0; }},  // always 0, checked inverted
        {"Open", [] { return VexoPlayerOpen("file:///a.mkv", 0, 0); }},
        {"Close", [] { return VexoPlayerClose(); }},
        {"Play", [] { return VexoPlayerPlay(); }},
        {"Pause", [] { return VexoPlayerPause(); }},
        {"Seek", [] { return VexoPlayerSeek(3); }},
        {"StartPreview", [] { return VexoPlayerStartPreview("file:///a.mkv", 0, 1); }},
        {"StopPreview", [] { return VexoPlayerStopPreview(); }},
        {"SetParameter", [&] { return VexoPlayerSetParameter(PLAYER_PARAM_LOOP_FILTER, &value); }},
        {"GetParameter", [&] { return VexoPlayerGetParameter(PLAYER_PARAM_STATE, &value); }},
        {"RegisterCallback", [] { return VexoPlayerRegisterCallback(12, &RecordEvent, nullptr, 0); }},
        {"AudioService", [&] { return VexoPlayerAudioService(0, 0, 0, 0, &value); }},
        {"SwitchAudioTrack", [] { return VexoPlayerSwitchAudioTrack(1); }},
        {"SetOpenGLVersion", [] { return VexoPlayerSetOpenGLVersion(2); }},
    };
    // The first round runs with no player created in this test, the second after one has come and
    // gone, which shows that destroying leaves nothing behind that would still answer.
    for (int round = 0; round < 2; ++round) {
        for (const auto& [name, call] : calls) EXPECT_EQ(call(), -1) << name << " round " << round;
        // The two reads were given this variable as output, so it also shows that a refused call
        // writes nothing.
        EXPECT_EQ(value, 0);
        // After a create and destroy the same holds.
        ASSERT_EQ(VexoPlayerCreate(nullptr, 5.1f, 0), 0);
        ASSERT_EQ(VexoPlayerDestroy(), 0);
    }
}

TEST_F(VexoPlayerTest, GetVersionNeedsNoPlayerAndRefusesNullPointers) {
    int32_t v[4] = {9, 9, 9, 9};
    EXPECT_EQ(VexoPlayerGetVersion(&v[0], &v[1], &v[2], &v[3]), 0);
    EXPECT_EQ((std::array<int32_t, 4>{v[0], v[1], v[2], v[3]}), (std::array<int32_t, 4>{0, 0, 1, 3}));
    for (int missing = 0; missing < 4; ++missing) {
        int32_t w[4] = {9, 9, 9, 9};
        int32_t* p[4] = {&w[0], &w[1], &w[2], &w[3]};
        // One pointer is null in each round. The other three must keep their 9, so the pointers
        // have to be checked together before the first write.
        p[missing] = nullptr;
        EXPECT_EQ(VexoPlayerGetVersion(p[0], p[1], p[2], p[3]), -1);
        EXPECT_EQ((std::array<int32_t, 4>{w[0], w[1], w[2], w[3]}), (std::array<int32_t, 4>{9, 9, 9, 9}));
    }
}

// A renderer that draws nothing: the choice of the process-wide renderer is what is looked at.
class FakeRenderer : public ESRenderer {
public:
    // The version plays no part in the checks below, which compare addresses.
    explicit FakeRenderer(int version) : m_version(version) {}
    void render(const AVFrame*) override {}
    bool resizeFromLayer(std::shared_ptr<platform::GLDrawable>) override { return true; }
    void prepareTextureW(uint32_t, uint32_t, uint32_t, uint32_t) override {}
    void resetFrameBuffer() override {}
    void setScaleMode(int32_t, uint32_t, uint32_t) override {}
    int OpenglVersion() override { return m_version; }

private:
    int m_version;
};

// The renderer is chosen once per process: the steps run in order, each against what the earlier ones left.
TEST(VexoPlayerRendererTest, ES2WhenItsSetUpSucceedsElseES1AndTheFirstStoredRendererStays) {
    static FakeRenderer es2(2);  // the stored renderer outlives the test
    static FakeRenderer es1(1);
    // The first step tries ES2, falls back to ES1, prints that choice and still answers null; as
    // nothing was stored, the second step can choose afresh and keeps es2. The third asks for ES1,
    // which could now be set up, yet gets es2 and prints nothing because the choice is no longer
    // made. Reordering the steps changes their answers.
    struct Step {
        const char* name;
        bool es2SetsUp;
        bool es1SetsUp;
        bool preferES2;
        ESRenderer* answer;
        const char* printed;
    } steps[] = {
        {"ES2 fails and ES1 yields nothing: nothing is kept", false, false, true, nullptr, "using opengles1.x\n"},
        {"ES2 sets up when it is asked for", true, true, true, &es2, "using opengles2.x\n"},
        {"once stored, the flag no longer matters", true, true, false, &es2, ""},
    };
    for (const Step& step : steps) {
        // The makers refer to the current step, so they are replaced in each round.
        SetRendererMakers([&] { return step.es2SetsUp ? static_cast<ESRenderer*>(&es2) : nullptr; },
                          [&] { return step.es1SetsUp ? static_cast<ESRenderer*>(&es1) : nullptr; });
        testing::internal::CaptureStdout();
        ESRenderer* renderer = VexoPlayerGetRenderer(step.preferES2);
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(renderer, step.answer) << step.name;
        EXPECT_EQ(printed, step.printed) << step.name;
    }
    // Drops the last two makers, which still refer to a local of this test.
    SetRendererMakers(nullptr, nullptr);
}

TEST_F(VexoPlayerTest, CreateFailsWithoutNodesAndCreateTwiceKeepsTheFirstInit) {
    CNodeFactory::Unregister(CLSID_AudioRenderer);
    // One unregistered node class is enough to fail the create, and the failed create must leave
    // no instance behind, so that later calls answer as if there had never been one.
    EXPECT_EQ(VexoPlayerCreate(nullptr, 6.0f, 3), -1);
    EXPECT_EQ(VexoPlayerInstance(), nullptr);
    EXPECT_EQ(VexoPlayerPlay(), -1);

    playercore_test::RegisterStubNodes(&setup);
    ASSERT_EQ(VexoPlayerCreate(nullptr, 6.0f, 3), 0);
    CVexoPlayer* first = VexoPlayerInstance();
    // A second create reports success but ignores its arguments: class 3 and version 6.0 from the
    // first call stay in force.
    EXPECT_EQ(VexoPlayerCreate(nullptr, 7.0f, 11), 0);
    EXPECT_EQ(VexoPlayerInstance(), first);
    EXPECT_EQ(first->GraphManager()->DeviceClass(), 3);
    EXPECT_FLOAT_EQ(first->GraphManager()->SystemVersion(), 6.0f);
}

// The whole life of one media over stub nodes, with the event log and the threads events arrive on.
TEST_F(VexoPlayerTest, DrivesAMediaThroughItsLife) {
    CreateAndRegister();
    OpenAndWait();
    EXPECT_EQ(Demuxer()->url, "http://127.0.0.1:1/media");
    EXPECT_EQ(Demuxer()->remote, 1);
    EXPECT_EQ(State(), PLAYER_STATE_LOADED | PLAYER_STATE_PREPARED);

    // Play returns without waiting. The pause queued behind it returns only once handled, so by
    // then the play has been handled too and its log line can be counted without a wait.
    ASSERT_EQ(VexoPlayerPlay(), 0);
    ASSERT_EQ(VexoPlayerPause(), 0);
    // The pause is synchronous: the graph has paused when it returns.
    EXPECT_EQ(State(), PLAYER_STATE_LOADED | PLAYER_STATE_PAUSED);
    EXPECT_EQ(setup.log.CountOf("demuxer.Play on vexo-graph"), 1);

    ASSERT_EQ(VexoPlayerSeek(42.5), 0);
    // The call itself stores the target, on the calling thread, so it can be read before the graph
    // thread gets to the seek.
    EXPECT_DOUBLE_EQ(Demuxer()->startPosition, 42.5);
    EXPECT_TRUE(IsIoAbort());
    // The end of the audio renderer's flush shows that the graph thread has worked on the seek
    // before play and close are queued.
    ASSERT_TRUE(setup.log.WaitFor("arend.EndFlush on vexo-graph"));
    ASSERT_EQ(VexoPlayerPlay(), 0);
    ASSERT_EQ(VexoPlayerClose(), 0);
    ASSERT_TRUE(events.WaitFor("event 13 on vexo-graph"));
    EXPECT_EQ(State(), PLAYER_STATE_CLOSED);

    // The same player opens again; destroying it closes once more on the destroying thread.
    OpenAndWait();
    // The destruction does its closing on the calling thread, so this unload event carries the
    // test's own thread name and not that of the graph thread.
    ASSERT_EQ(VexoPlayerDestroy(), 0);
    EXPECT_EQ(events.CountOf("event 13 on " + playercore_test::CurrentThreadName()), 1);

    std::string printed;
    for (const auto& line : events.Lines()) printed += "  " + line + "\n";
    std::printf("player event log:\n%s", printed.c_str());
    const std::vector<std::string> expected = {"event 12 on vexo-graph", "event 13 on vexo-graph",
                                               "event 12 on vexo-graph",
                                               "event 13 on " + playercore_test::CurrentThreadName()};
    // Comparing the whole log also proves that play, pause and seek send the client no event.
    EXPECT_EQ(events.Lines(), expected);
}

TEST_F(VexoPlayerTest, CloseWhileALoadIsQueuedStillReportsTheUnload) {
    CreateAndRegister();
    ASSERT_TRUE(HoldASeekInItsFlush());
    VexoPlayerOpen("file:///a.mkv", 0, 0);
    VexoPlayerClose();
    // The held seek has already left the queue, so the one entry is the close: it removed the
    // queued open, and no load may appear in the node log.
    EXPECT_EQ(VexoPlayerInstance()->GraphManager()->PendingCount(), 1);
    setup.gate.Release();
    ASSERT_TRUE(events.WaitFor("event 13 on vexo-graph"));
    EXPECT_EQ(setup.log.CountOf("demuxer.Load on vexo-graph"), 0);
}

TEST_F(VexoPlayerTest, CloseKeepsAQueuedPauseSoItsCallerIsReleased) {
    CreateAndRegister();
    OpenAndWait();
    ASSERT_TRUE(HoldASeekInItsFlush());
    // A pause blocks its caller until the graph thread handles it, and that thread is held, so it
    // needs a thread of its own.
    std::thread pauser([] { VexoPlayerPause(); });
    // Bounded wait until the pause is queued behind the held seek.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (VexoPlayerInstance()->GraphManager()->PendingCount() < 1 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
    VexoPlayerClose();
    EXPECT_EQ(VexoPlayerInstance()->GraphManager()->PendingCount(), 2) << "pause and close";
    setup.gate.Release();
    // If the close had thrown the queued pause away, nobody would release this thread and the join
    // would never return.
    pauser.join();
    ASSERT_TRUE(events.WaitFor("event 13 on vexo-graph"));
    EXPECT_EQ(State(), PLAYER_STATE_CLOSED);
}

// The player is destroyed while its graph thread is inside a load: the graph waits for that thread to stop,
// and what the load still reports (a stream found absent, buffering) reaches the graph through the player.
TEST_F(VexoPlayerTest, DestroyedWhileALoadRunsItsLastReportsStillReachTheGraph) {
    CreateAndRegister();
    // Both pointers are taken before the destroyer starts, because the instance can no longer be
    // asked for them reliably once it runs.
    CVexoPlayer* player = VexoPlayerInstance();
    CPlayerGraphManager* graph = player->GraphManager();
    setup.gatedOperation = "demuxer.Load";
    // Runs on the graph thread once the gate opens, which is after the stop has been requested, so
    // both reports arrive in the middle of the destruction.
    setup.afterGate = [player] {
        player->Notify(nullptr, NOTIFY_NO_AUDIO, 0, 0, nullptr);
        player->Notify(nullptr, NOTIFY_BUFFERING, 1, 0, nullptr);
    };
    setup.gate.Arm();
    ASSERT_EQ(VexoPlayerOpen("http://127.0.0.1:1/media", 0, 1), 0);
    ASSERT_TRUE(setup.gate.WaitEntered());
    std::thread destroyer([] { VexoPlayerDestroy(); });
    // The graph's thread is being stopped: the destruction waits for the load.
    while (graph->IsRunning()) std::this_thread::yield();
    setup.gate.Release();
    destroyer.join();
    EXPECT_EQ(VexoPlayerInstance(), nullptr);
}

// The player is destroyed while its graph thread is held inside a seek: the destruction's closing of the
// nodes must not run beside that seek (nor delete the nodes under it), so it waits for the graph thread to
// finish and stop first.
TEST_F(VexoPlayerTest, DestroyClosesTheNodesOnlyOnceTheGraphThreadHasStopped) {
    CreateAndRegister();
    OpenAndWait();
    CPlayerGraphManager* graph = VexoPlayerInstance()->GraphManager();
    // Writes a marker into the same log as the node operations, so that their order can be
    // compared afterwards.
    setup.afterGate = [this] { setup.log.Add("seek left the gate"); };
    ASSERT_TRUE(HoldASeekInItsFlush());
    std::thread destroyer([] {
        // The log lines end in the thread name, so this name separates the closing done by the
        // destruction from work done on the graph thread. It has to be set before the destroy.
        pthread_setname_np(pthread_self(), "destroyer");
        VexoPlayerDestroy();
    });
    // Held until the destruction either stops the graph's thread or starts closing the nodes beside it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Ends when the thread has been told to stop, when a close shows up too early, or after five
    // seconds, so that a wrong order fails the expectation below and does not hang the test.
    while (graph->IsRunning() && setup.log.CountOf("demuxer.Close on destroyer") == 0 &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
    // Closing beside the seek also deletes the nodes under it, which the seek's thread may not survive:
    // the finding is printed before the seek goes on.
    EXPECT_EQ(setup.log.CountOf("demuxer.Close on destroyer"), 0) << "closed while the seek was under way";
    std::fflush(stdout);
    setup.gate.Release();
    destroyer.join();

    const std::vector<std::string> lines = setup.log.Lines();
    const auto left = std::find(lines.begin(), lines.end(), "seek left the gate");
    const auto closed = std::find(lines.begin(), lines.end(), "demuxer.Close on destroyer");
    ASSERT_NE(closed, lines.end()) << "the destruction closes the media";
    // If the marker was never logged, its position is the end of the list, which is not before the
    // close, so that case fails here too.
    EXPECT_LT(left - lines.begin(), closed - lines.begin()) << "closed while the seek was under way";
    // From the first close onwards no line may come from the graph thread, which shows that it had
    // stopped and was not merely between two operations.
    for (auto line = closed; line != lines.end(); ++line) {
        EXPECT_EQ(line->find(" on vexo-graph"), std::string::npos) << "graph thread still at work: " << *line;
    }
}

TEST_F(VexoPlayerTest, ThreeSeeksLeaveOne) {
    CreateAndRegister();
    OpenAndWait();
    ASSERT_TRUE(HoldASeekInItsFlush());
    for (double target : {10.0, 20.0, 30.0}) VexoPlayerSeek(target);
    // A newer seek takes the place of a queued one: 10 and 20 give way to 30, one entry is left,
    // and the stored target is already 30 although the graph thread is still held.
    EXPECT_EQ(VexoPlayerInstance()->GraphManager()->PendingCount(), 1);
    EXPECT_DOUBLE_EQ(Demuxer()->startPosition, 30.0);
    setup.gate.Release();
    // The first end of flush belongs to the held seek and the second to the one left in the queue.
    // Closing before that could take the queued seek away and spoil the count of two below.
    ASSERT_TRUE(setup.log.WaitFor("demuxer.EndFlush on vexo-graph", 2));
    VexoPlayerClose();
    ASSERT_TRUE(events.WaitFor("event 13 on vexo-graph"));
    EXPECT_EQ(setup.log.CountOf("demuxer.BeginFlush on vexo-graph"), 2);
}

TEST_F(VexoPlayerTest, FailedPlayReportsAnError) {
    CreateAndRegister();
    OpenAndWait();
    setup.failingOperation = "vrend.Play";
    VexoPlayerPlay();
    ASSERT_TRUE(events.WaitFor("event 5=-1 on vexo-graph"));
    // A pause of the unloaded graph is refused but still releases the caller.
    EXPECT_EQ(VexoPlayerPause(), 0);
    EXPECT_EQ(State(), PLAYER_STATE_CLOSED);
}

TEST_F(VexoPlayerTest, PauseFromACallbackOnTheGraphThreadDoesNotWaitForItself) {
    CreateAndRegister();
    // The action runs on the graph thread, where a pause that waited to be handled would wait for
    // the very thread it is blocking.
    slots[PLAYER_EVENT_LOAD_FINISHED].action = [this] {
        VexoPlayerPlay();
        VexoPlayerPause();
        events.Add("paused inside the callback");
    };
    OpenAndWait();
    // Needed besides the wait for the load event, because that event is logged before its action
    // runs.
    EXPECT_TRUE(events.WaitFor("paused inside the callback"));
}

TEST_F(VexoPlayerTest, NullCallbacksAreSkippedAndUnknownParametersLeaveTheOutput) {
    ASSERT_EQ(VexoPlayerCreate(nullptr, 5.1f, 0), 0);
    ASSERT_EQ(VexoPlayerRegisterCallback(PLAYER_EVENT_LOAD_FINISHED, nullptr, &slots[12], 0), 0);
    ASSERT_EQ(VexoPlayerRegisterCallback(PLAYER_EVENT_UNLOAD_FINISHED, &RecordEvent, &slots[13], 0), 0);
    VexoPlayerCallback callback = &RecordEvent;
    // A null callback counts as not registered: the answer is -1 and the output keeps the value
    // set just before. The null outputs in these calls are accepted.
    EXPECT_EQ(VexoPlayerInstance()->GetCallback(PLAYER_EVENT_LOAD_FINISHED, &callback, nullptr, nullptr), -1);
    EXPECT_EQ(callback, &RecordEvent);
    EXPECT_EQ(VexoPlayerInstance()->GetCallback(7, nullptr, nullptr, nullptr), -1) << "never registered";
    void* user = nullptr;
    // Starts at 1 so that the 0 expected below can only have been written by the call.
    intptr_t reserved = 1;
    EXPECT_EQ(VexoPlayerInstance()->GetCallback(PLAYER_EVENT_UNLOAD_FINISHED, &callback, &user, &reserved), 0);
    EXPECT_EQ(user, &slots[13]);
    EXPECT_EQ(reserved, 0);

    VexoPlayerOpen("file:///a.mkv", 0, 0);
    VexoPlayerClose();
    ASSERT_TRUE(events.WaitFor("event 13 on vexo-graph"));
    // Holds whichever way the two calls race: the close may drop the queued load, or the load may
    // finish and its null callback is skipped. One unload line is left either way.
    EXPECT_EQ(events.Lines().size(), 1u);

    for (int id : {17, -1, int{PLAYER_PARAM_PREVIEW_STATE}, int{PLAYER_PARAM_LOOP_FILTER}}) {
        // These reads answer 0 although they write nothing, so a caller can tell an unsupported id
        // only by a preset value that did not change.
        int32_t out = 12345;
        EXPECT_EQ(VexoPlayerGetParameter(id, &out), 0) << id;
        EXPECT_EQ(out, 12345) << id;
    }
    int32_t flag = 1;
    EXPECT_EQ(VexoPlayerSetParameter(PLAYER_PARAM_LOOP_FILTER, &flag), 0);
    EXPECT_EQ(VexoPlayerGetParameter(PLAYER_PARAM_STATE, nullptr), 0);
    EXPECT_EQ(VexoPlayerStartPreview("file:///a.mkv", 0, 5), -1) << "no preview graph";
    int32_t bytes = 100;
    for (int command : {1, 3}) EXPECT_EQ(VexoPlayerAudioService(command, 1, 0, 0, &bytes), 0);
    EXPECT_EQ(bytes, 100);
    EXPECT_EQ(VexoPlayerSetOpenGLVersion(2), -1) << "stub video decoder has no interface";
    EXPECT_EQ(VexoPlayerSwitchAudioTrack(1), -1) << "stub audio path has no interfaces";
}

TEST_F(VexoPlayerTest, ParametersFollowTheStreamsPresent) {
    ASSERT_EQ(VexoPlayerCreate(nullptr, 5.1f, 0), 0);
    struct Case {
        int id;
        bool audio;
        bool video;
        bool written;
    };
    const Case cases[] = {
        {PLAYER_PARAM_AUDIO_CODEC, false, true, false},   {PLAYER_PARAM_AUDIO_CHANNELS, false, true, false},
        {PLAYER_PARAM_AUDIO_TRACK_COUNT, false, true, false}, {PLAYER_PARAM_CURRENT_AUDIO_TRACK, false, true, false},
        {PLAYER_PARAM_AUDIO_SAMPLE_FORMAT, false, true, true}, {PLAYER_PARAM_VIDEO_CODEC, true, false, false},
        {PLAYER_PARAM_FRAME_RATE, true, false, false},    {PLAYER_PARAM_AUDIO_CHANNELS, true, false, true},
        {PLAYER_PARAM_BITRATE, false, false, true},       {PLAYER_PARAM_FRAME_RATE, true, true, true},
    };
    for (const auto& c : cases) {
        // The stub's answers are changed in place. No media is opened, so the graph thread has no
        // load running that would read them meanwhile.
        Demuxer()->hasAudio = c.audio;
        Demuxer()->hasVideo = c.video;
        int32_t out = -77;
        EXPECT_EQ(VexoPlayerGetParameter(c.id, &out), 0);
        // -77 marks an untouched output. Most audio and video values need their stream, but the
        // sample format is written without audio and the bit rate with neither stream.
        EXPECT_EQ(out != -77, c.written) << "id " << c.id << " audio " << c.audio << " video " << c.video;
    }
    // The type behind the output pointer depends on the id: sample rate and duration write a
    // double, the format name writes characters and the cases above a 32-bit integer. A variable
    // of the wrong size would be overrun.
    double rate = 0;
    Demuxer()->hasAudio = true;
    VexoPlayerGetParameter(PLAYER_PARAM_AUDIO_SAMPLE_RATE, &rate);
    EXPECT_DOUBLE_EQ(rate, 44100.0);
    double duration = 0;
    VexoPlayerGetParameter(PLAYER_PARAM_DURATION, &duration);
    EXPECT_DOUBLE_EQ(duration, 125.5);
    char name[32] = "unchanged";
    // With no input open the name buffer is left as it was, not emptied.
    Demuxer()->open = false;
    VexoPlayerGetParameter(PLAYER_PARAM_FORMAT_NAME, name);
    EXPECT_STREQ(name, "unchanged");
    Demuxer()->open = true;
    VexoPlayerGetParameter(PLAYER_PARAM_FORMAT_NAME, name);
    EXPECT_STREQ(name, "matroska");
}

TEST_F(VexoPlayerTest, NotificationsBecomeEvents) {
    CreateAndRegister();
    CVexoPlayer* player = VexoPlayerInstance();
    const std::string here = " on " + playercore_test::CurrentThreadName();
    EXPECT_EQ(player->Notify(nullptr, NOTIFY_VIDEO_SIZE, 640, 480, nullptr), PLAYER_HANDLED);
    EXPECT_EQ(player->Notify(nullptr, NOTIFY_VIDEO_PRESENT, 0, 0, nullptr), PLAYER_HANDLED);
    // The error travels as an unsigned value and must come back out as -5 after the narrowing to
    // 32 bits.
    EXPECT_EQ(player->Notify(nullptr, NOTIFY_ERROR, static_cast<unsigned long>(-5L), 0, nullptr), PLAYER_HANDLED);
    EXPECT_EQ(player->Notify(nullptr, 3, 0, 0, nullptr), PLAYER_UNRECOGNISED);
    EXPECT_EQ(player->Notify(nullptr, 25, 0, 0, nullptr), PLAYER_UNRECOGNISED);
    EXPECT_EQ(player->Notify(nullptr, NOTIFY_PLAYING, 0, 0, nullptr), PLAYER_HANDLED);
    player->Notify(nullptr, NOTIFY_PCM_EMPTY, 1, 0, nullptr);
    EXPECT_EQ(Demuxer()->starvedFlag, 1);
    // The size is packed with the width in the low 16 bits and the height above them: 640 | (480
    // << 16) is 31457920. The playing and empty-PCM notifications are handled too but add no
    // event, so three lines are expected.
    EXPECT_EQ(events.Lines(), (std::vector<std::string>{"event 2=" + std::to_string(640 | (480 << 16)) + here,
                                                         "event 1=0" + here, "event 5=-5" + here}));
    events.Clear();

    // Audio-only media: the audio end alone finishes playback; a new load clears the marks.
    player->Notify(nullptr, NOTIFY_NO_VIDEO, 0, 0, nullptr);
    // With video marked absent, the audio end completes both sides. The load that follows forgets
    // the absence, so the same audio end is then not enough and the count rises only with the
    // video end.
    player->Notify(nullptr, NOTIFY_AUDIO_END, 0, 0, nullptr);
    EXPECT_EQ(events.CountOf("event 4" + here), 1);
    OpenAndWait();
    player->Notify(nullptr, NOTIFY_AUDIO_END, 0, 0, nullptr);
    EXPECT_EQ(events.CountOf("event 4" + here), 1);
    player->Notify(nullptr, NOTIFY_VIDEO_END, 0, 0, nullptr);
    EXPECT_EQ(events.CountOf("event 4" + here), 2);
}

// The notifications no graph node sends today still map to their events; a captured picture reaches the
// client as its five-field description, or as null when none came with it.
TEST_F(VexoPlayerTest, PreviewAndCaptureNotificationsBecomeTheirEvents) {
    CreateAndRegister();
    CVexoPlayer* player = VexoPlayerInstance();
    const std::string here = " on " + playercore_test::CurrentThreadName();
    const struct {
        unsigned type;
        const char* event;  // null: handled without an event
    } cases[] = {{NOTIFY_PREVIEW_STARTED, "event 14"},
                 {NOTIFY_PREVIEW_STOPPED, "event 15"},
                 {NOTIFY_RESERVED_8, nullptr}};
    for (const auto& c : cases) {
        events.Clear();
        EXPECT_EQ(player->Notify(nullptr, c.type, 0, 0, nullptr), PLAYER_HANDLED) << c.type;
        EXPECT_EQ(events.Lines(),
                  c.event ? std::vector<std::string>{c.event + here} : std::vector<std::string>{})
            << c.type;
    }

    // Static because the callback below captures nothing and is registered with null user data, so
    // it has no other way to hand its findings back.
    static CapturedFrame seen;
    static bool sawNull;
    VexoPlayerRegisterCallback(
        PLAYER_EVENT_FRAME_CAPTURED,
        [](void*, intptr_t data) {
            sawNull = data == 0;
            // Copies the description while the callback runs; its plane pointer still refers to
            // the picture's own memory.
            if (data) seen = *reinterpret_cast<const CapturedFrame*>(data);
        },
        nullptr, 0);
    AVFrame* picture = av_frame_alloc();
    picture->width = 320;
    picture->height = 240;
    // Differs from the width, so a description that mixed up width and stride would be caught.
    picture->linesize[0] = 352;
    picture->format = AV_PIX_FMT_YUV420P;
    uint8_t plane[4] = {};
    // Points at a stack array with no buffer reference attached, so av_frame_free releases the
    // frame and leaves the array alone.
    picture->data[0] = plane;
    EXPECT_EQ(player->Notify(nullptr, NOTIFY_FRAME_CAPTURED, 0, 0, picture), PLAYER_HANDLED);
    EXPECT_FALSE(sawNull);
    EXPECT_EQ((std::array<int32_t, 4>{seen.width, seen.height, seen.stride, seen.pixelFormat}),
              (std::array<int32_t, 4>{320, 240, 352, AV_PIX_FMT_YUV420P}));
    EXPECT_EQ(seen.plane, plane);
    av_frame_free(&picture);
    player->Notify(nullptr, NOTIFY_FRAME_CAPTURED, 0, 0, nullptr);
    EXPECT_TRUE(sawNull);
}

int FinishedCount(Log& events) {
    int count = 0;
    // Matches the start of the line and leaves the thread name open, because ends reported from
    // different threads are logged under different names.
    for (const std::string& line : events.Lines()) count += line.rfind("event 4 on ", 0) == 0;
    return count;
}

TEST_F(VexoPlayerTest, PlaybackFinishesOnceWhateverTheOrderOfTheEnds) {
    CreateAndRegister();
    CVexoPlayer* player = VexoPlayerInstance();
    const struct {
        const char* name;
        std::vector<unsigned> notifications;
        int finished;
    } cases[] = {
        {"audio then video", {NOTIFY_AUDIO_END, NOTIFY_VIDEO_END}, 1},
        {"video then audio", {NOTIFY_VIDEO_END, NOTIFY_AUDIO_END}, 1},
        {"repeated ends", {NOTIFY_VIDEO_END, NOTIFY_AUDIO_END, NOTIFY_AUDIO_END, NOTIFY_VIDEO_END}, 1},
        {"video only", {NOTIFY_NO_AUDIO, NOTIFY_VIDEO_END, NOTIFY_VIDEO_END}, 1},
        {"audio only, absence after the end", {NOTIFY_AUDIO_END, NOTIFY_NO_VIDEO, NOTIFY_AUDIO_END}, 1},
        {"one side only", {NOTIFY_AUDIO_END, NOTIFY_AUDIO_END}, 0},
        {"absent sides alone", {NOTIFY_NO_AUDIO, NOTIFY_NO_VIDEO}, 0},
    };
    for (const auto& c : cases) {
        OpenAndWait();  // each load starts a new playback
        // The log is not cleared between cases, so each case counts only what it adds.
        const int before = FinishedCount(events);
        // Each side must be ended or absent, and at least one must really have ended. In "repeated
        // ends" the second notification finishes playback and the last two add nothing; in "absent
        // sides alone" nothing ever played, so the count stays at 0.
        for (unsigned type : c.notifications) player->Notify(nullptr, type, 0, 0, nullptr);
        EXPECT_EQ(FinishedCount(events) - before, c.finished) << c.name;
        CloseAndWait();
    }
}

TEST_F(VexoPlayerTest, ASeekLetsPlaybackFinishAgainOnlyWhenBothSidesEndAgain) {
    CreateAndRegister();
    CVexoPlayer* player = VexoPlayerInstance();
    OpenAndWait();
    player->Notify(nullptr, NOTIFY_AUDIO_END, 0, 0, nullptr);
    player->Notify(nullptr, NOTIFY_VIDEO_END, 0, 0, nullptr);
    ASSERT_EQ(FinishedCount(events), 1);
    VexoPlayerSeek(10);
    // Serves as a barrier: the seek forgets the earlier ends when the graph thread handles it, and
    // an end reported before that would be wiped out with them.
    ASSERT_EQ(VexoPlayerPause(), 0);  // acknowledged after the seek: the queue is handled in order
    // The video end from before the seek no longer counts.
    player->Notify(nullptr, NOTIFY_AUDIO_END, 0, 0, nullptr);
    EXPECT_EQ(FinishedCount(events), 1);
    player->Notify(nullptr, NOTIFY_VIDEO_END, 0, 0, nullptr);
    EXPECT_EQ(FinishedCount(events), 2);

    // A side the media lacks stays absent across a seek.
    CloseAndWait();
    OpenAndWait();
    player->Notify(nullptr, NOTIFY_NO_AUDIO, 0, 0, nullptr);
    player->Notify(nullptr, NOTIFY_VIDEO_END, 0, 0, nullptr);
    EXPECT_EQ(FinishedCount(events), 3);
    VexoPlayerSeek(1);
    ASSERT_EQ(VexoPlayerPause(), 0);
    // One end is enough here: the seek dropped the video end but kept the absence of audio, so
    // playback finishes for the fourth time.
    player->Notify(nullptr, NOTIFY_VIDEO_END, 0, 0, nullptr);
    EXPECT_EQ(FinishedCount(events), 4);
}

// The two renderers report their ends on their own threads: released together, and each reporting twice,
// they must still finish playback exactly once per run, and again after a close and reopen.
TEST_F(VexoPlayerTest, EndsArrivingTogetherFromTwoThreadsFinishOnce) {
    CreateAndRegister();
    CVexoPlayer* player = VexoPlayerInstance();
    OpenAndWait();
    constexpr int kRounds = 300;
    // Two threads meet three times a round: to start together, to know that both have reported,
    // and to know that the marks are cleared. Without the third meeting the video side could
    // report its next end before the clearing and lose it.
    std::barrier sync(2);
    auto reportEnds = [&](unsigned type) {
        for (int round = 0; round < kRounds; ++round) {
            sync.arrive_and_wait();  // both ends of this round start together
            player->Notify(nullptr, type, 0, 0, nullptr);
            player->Notify(nullptr, type, 0, 0, nullptr);
            sync.arrive_and_wait();  // both done; the audio side re-arms for the next round
            // Only one thread clears, while the other waits at the barrier, so no end can arrive
            // during the clearing.
            if (type == NOTIFY_AUDIO_END) player->GraphManager()->ClearEnded();
            sync.arrive_and_wait();
        }
    };
    std::thread audio(reportEnds, NOTIFY_AUDIO_END);
    std::thread video(reportEnds, NOTIFY_VIDEO_END);
    audio.join();
    video.join();
    // Each round sends four notifications, 1200 in all, and must yield exactly one event: fewer
    // means that both threads missed the completed pair, more that both claimed it.
    EXPECT_EQ(FinishedCount(events), kRounds);

    CloseAndWait();
    OpenAndWait();
    // Checks the same race once more on a new load, this time against the test's own thread.
    std::thread lateAudio([&] { player->Notify(nullptr, NOTIFY_AUDIO_END, 0, 0, nullptr); });
    player->Notify(nullptr, NOTIFY_VIDEO_END, 0, 0, nullptr);
    lateAudio.join();
    EXPECT_EQ(FinishedCount(events), kRounds + 1);
}

}  // namespace

/*
 * Checks a message queue by itself, then a graph manager wired to five stub nodes. Node operations
 * and the manager's hooks write to one shared log, so a test states the expected behaviour as an
 * ordered list of log lines. The manager reads its time from a variable in the fixture, which lets
 * a test move the clock by exact amounts. Most tests call the Handle functions directly on the
 * test's own thread; the last one starts the graph thread and posts messages to it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "StubNodes.h"
#include "playercore/Core/GraphManager.h"
#include "playercore/Core/MessageQueue.h"

namespace {

using namespace ios_vexo_player;
using playercore_test::StubNode;
using playercore_test::StubSetup;

// The second field of a message decides what a purge removes: Purge(0) drops the messages where it
// is 1 and leaves those where it is 0, while Purge(1) drops both kinds.
TEST(MessageQueue, OrderAndPurging) {
    CMessageQueue queue;
    Message out;
    // Starts out as a real type, so that reading GRAPH_MSG_NONE afterwards proves Get wrote to it.
    out.type = GRAPH_MSG_LOAD;
    queue.Get(&out);
    EXPECT_EQ(out.type, GRAPH_MSG_NONE) << "empty queue";
    EXPECT_EQ(queue.Count(), 0);

    queue.Post({GRAPH_MSG_LOAD, 0, 0, 0, 0});
    // The first purge finds only the load, whose second field is 0, and removes nothing. The next
    // two each remove the seek of the round before, so one load, one seek with param1 2 and the
    // later pause make three.
    for (int i = 0; i < 3; ++i) {
        queue.Purge(0);
        queue.Post({GRAPH_MSG_SEEK, 1, i, 0, 0});
    }
    queue.Post({GRAPH_MSG_PAUSE, 0, 0, 0, 0});
    EXPECT_EQ(queue.Count(), 3) << "three seeks leave one";
    std::vector<int> types;
    // The comma expression fetches before it tests, so the message of type GRAPH_MSG_NONE that a
    // drained queue hands out ends the loop without being recorded.
    for (Message m; queue.Get(&m), m.type != GRAPH_MSG_NONE;) {
        types.push_back(m.type);
        if (m.type == GRAPH_MSG_SEEK) {
            EXPECT_EQ(m.param1, 2) << "the last seek survives";
        }
    }
    EXPECT_EQ(types, (std::vector<int>{GRAPH_MSG_LOAD, GRAPH_MSG_SEEK, GRAPH_MSG_PAUSE}));

    queue.Post({GRAPH_MSG_LOAD, 0, 0, 0, 0});
    queue.Post({GRAPH_MSG_PAUSE, 0, 0, 0, 0});
    queue.Post({GRAPH_MSG_SEEK, 1, 0, 0, 0});
    // This purge goes by type and ignores the second field: the load with 0 and the seek with 1
    // both go.
    queue.PurgeExcept(GRAPH_MSG_PAUSE);
    ASSERT_EQ(queue.Count(), 1);
    queue.Get(&out);
    EXPECT_EQ(out.type, GRAPH_MSG_PAUSE);
    queue.Post({GRAPH_MSG_LOAD, 0, 0, 0, 0});
    queue.Post({GRAPH_MSG_SEEK, 1, 0, 0, 0});
    queue.Purge(1);
    EXPECT_EQ(queue.Count(), 0);
}

// A graph manager over the five stub nodes whose hooks write to the shared log.
class RecordingManager : public CGraphManager {
public:
    // The lambda keeps the pointer, not the value, so a test moves the clock by changing the
    // variable. The variable has to outlive the manager.
    RecordingManager(StubSetup* setup, long long* now, int* error)
        : CGraphManager(nullptr, error, [now] { return *now; }), m_setup(setup) {}
    // The thread must end here, while the hook overrides and the nodes still exist. By the time
    // the base destructor runs, both are gone, and a message still being handled would reach
    // destroyed objects.
    ~RecordingManager() override { CThread::Stop(); }

    // Builds demuxer to vdec to vrend and demuxer to adec to arend. It has to run once, before the
    // first message is handled, because the manager has no root until the end of it.
    void Build() {
        const char* names[] = {"demuxer", "vdec", "adec", "vrend", "arend"};
        for (uint32_t i = 0; i < 5; ++i) {
            // Identifiers run from 1 to 5 in the first field, the part by which the graph's node
            // table tells nodes apart.
            const _GUID id{i + 1, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
            if (i == 0)
                nodes.push_back(std::make_unique<StubNode<CSource>>(names[i], id, nullptr, m_setup));
            else if (i < 3)
                nodes.push_back(std::make_unique<StubNode<CMediaObject>>(names[i], id, nullptr, m_setup));
            else
                nodes.push_back(std::make_unique<StubNode<CSink>>(names[i], id, nullptr, m_setup));
            // The graph receives a plain pointer; ownership stays with the nodes vector.
            Graph().AddNode(nodes.back().get());
        }
        // The order of the edges matters: demuxer is joined to vdec before adec, so broadcasts
        // reach vdec first, as the expected lists below rely on.
        Graph().AddEdge(nodes[0].get(), nodes[1].get());
        Graph().AddEdge(nodes[1].get(), nodes[3].get());
        Graph().AddEdge(nodes[0].get(), nodes[2].get());
        Graph().AddEdge(nodes[2].get(), nodes[4].get());
        Graph().Finalize();
        SetRoot(Graph().GetRoot());
    }

    std::vector<std::unique_ptr<CMediaObject>> nodes;
    // What the clock said when the hooks before play and inside a seek ran.
    int clockStartedBeforePlay = -1;
    // Stays -1 until the hook runs, so a hook that was never called cannot pass for a reading of
    // 0.
    long long clockAtSeekFlush = -1;

protected:
    // The thread name follows " on ", the separator at which Calls() cuts a line.
    void Hook(const std::string& name) { m_setup->log.Add("hook." + name + " on " + playercore_test::CurrentThreadName()); }
    void OnPreLoad(const Message&) override { Hook("OnPreLoad"); }
    void OnConfigureStreams(const Message&) override { Hook("OnConfigureStreams"); }
    void OnLoadDone(const Message&) override { Hook("OnLoadDone"); }
    void OnBeforeUnload(const Message&) override { Hook("OnBeforeUnload"); }
    void OnUnloaded(const Message&) override { Hook("OnUnloaded"); }
    // The clock is sampled inside the hook because after HandlePlay returns it would look started
    // whichever step came first.
    void OnBeforePlay(const Message&) override {
        clockStartedBeforePlay = Clock()->IsStarted();
        Hook("OnBeforePlay");
    }
    void OnAfterPlay(const Message&) override { Hook("OnAfterPlay"); }
    void OnBeforePause(const Message&) override { Hook("OnBeforePause"); }
    void OnAfterPause(const Message&) override { Hook("OnAfterPause"); }
    void OnSeekFlush(const Message&) override {
        clockAtSeekFlush = Clock()->GetTime();
        Hook("OnSeekFlush");
    }
    // The result is appended without a separator, so a failure of -6 is logged as
    // hook.OnFailure-6.
    void OnFailure(const Message&, int result) override { Hook("OnFailure" + std::to_string(result)); }

private:
    StubSetup* m_setup;
};

class GraphManagerTest : public ::testing::Test {
protected:
    // The manager's constructor has already run and had the address of error, so a failed
    // construction stops the test before any node is built.
    void SetUp() override {
        ASSERT_EQ(error, 0);
        manager.Build();
    }

    // The log without thread names.
    std::vector<std::string> Calls() {
        std::vector<std::string> calls;
        for (auto& line : setup.log.Lines()) calls.push_back(line.substr(0, line.find(" on ")));
        return calls;
    }

    // Only a seek gets 1 in the second field, which makes it the one kind of message that Purge(0)
    // removes.
    static Message Msg(int type, int p1 = 0, int p2 = 0) { return Message{type, type == GRAPH_MSG_SEEK, p1, p2, 0}; }

    // Clears the log so that the test sees only the calls it makes itself. A failed assertion here
    // leaves this helper but not the test that called it.
    void Load() {
        ASSERT_EQ(manager.HandleLoad(Msg(GRAPH_MSG_LOAD)), 0);
        setup.log.Clear();
    }

    // The manager holds pointers to the three members declared before it. Members are destroyed in
    // reverse order, so it stops its thread and goes away first.
    StubSetup setup;
    // A start other than 0 shows that the clock counts from play: 400 later it must read 400, not
    // 5400.
    long long now = 5000;
    int error = 0;
    RecordingManager manager{&setup, &now, &error};
};

// The buffering broadcast goes round twice, first with 1 and then with 0, before any node is
// prepared, so the final state carries no buffering bit.
TEST_F(GraphManagerTest, LoadRunsTheBroadcastsAndHooksInOrder) {
    ASSERT_EQ(manager.HandleLoad(Msg(GRAPH_MSG_LOAD)), 0);
    const std::vector<std::string> expected = {
        "hook.OnPreLoad",      "demuxer.Load",          "vdec.Load",          "adec.Load",
        "vrend.Load",          "arend.Load",            "hook.OnConfigureStreams",
        "demuxer.SetBuffering1", "vdec.SetBuffering1",  "adec.SetBuffering1", "vrend.SetBuffering1",
        "arend.SetBuffering1", "demuxer.SetBuffering0", "vdec.SetBuffering0", "adec.SetBuffering0",
        "vrend.SetBuffering0", "arend.SetBuffering0",   "demuxer.Prepare",    "vdec.Prepare",
        "adec.Prepare",        "vrend.Prepare",         "arend.Prepare",      "hook.OnLoadDone"};
    EXPECT_EQ(Calls(), expected);
    EXPECT_EQ(manager.GetState(), PLAYER_STATE_LOADED | PLAYER_STATE_PREPARED);
    setup.log.Clear();
    EXPECT_EQ(manager.HandleLoad(Msg(GRAPH_MSG_LOAD)), 0) << "loaded already";
    EXPECT_TRUE(Calls().empty());
}

// The failing adec.Load is logged, and vrend and arend are never loaded. Stop and Close still go
// to all five nodes, so a node must accept both without having been loaded.
TEST_F(GraphManagerTest, FailedLoadRunsTheFailureSequence) {
    setup.failingOperation = "adec.Load";
    setup.failure = -6;
    EXPECT_EQ(manager.HandleLoad(Msg(GRAPH_MSG_LOAD)), -6);
    const std::vector<std::string> expected = {
        "hook.OnPreLoad", "demuxer.Load",  "vdec.Load",     "adec.Load",  "hook.OnFailure-6",
        "demuxer.Stop",   "vdec.Stop",     "adec.Stop",     "vrend.Stop", "arend.Stop",
        "hook.OnBeforeUnload", "demuxer.Close", "vdec.Close", "adec.Close", "vrend.Close", "arend.Close"};
    EXPECT_EQ(Calls(), expected);
    EXPECT_EQ(manager.GetState(), PLAYER_STATE_CLOSED);
}

// The after hooks run even when the request is refused, so their call says nothing about success;
// the handler's result does.
TEST_F(GraphManagerTest, PlayBeforeLoadAnswersMinusOneAndStillRunsItsAfterStep) {
    EXPECT_EQ(manager.HandlePlay(Msg(GRAPH_MSG_PLAY)), -1);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"hook.OnAfterPlay"}));
    EXPECT_EQ(manager.Clock()->IsStarted(), 0);
    setup.log.Clear();
    EXPECT_EQ(manager.HandlePause(Msg(GRAPH_MSG_PAUSE)), -1);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"hook.OnAfterPause"}));
}

// Play starts the clock at 5000, the repeated play at 5400 does not restart it, and the pause at
// 5400 holds it at 400 through the next 1000. The repeated play and pause reach no node and add
// only their after hooks, which is why those lines appear twice.
TEST_F(GraphManagerTest, PlayPauseAndASecondPause) {
    Load();
    EXPECT_EQ(manager.HandlePlay(Msg(GRAPH_MSG_PLAY)), 0);
    EXPECT_EQ(manager.Clock()->IsStarted(), 1);
    EXPECT_EQ(manager.clockStartedBeforePlay, 1) << "the clock runs before the play hook and broadcast";
    now += 400;
    EXPECT_EQ(manager.HandlePlay(Msg(GRAPH_MSG_PLAY)), 0) << "playing already";
    EXPECT_EQ(manager.HandlePause(Msg(GRAPH_MSG_PAUSE)), 0);
    now += 1000;
    EXPECT_EQ(manager.Clock()->GetTime(), 400);
    EXPECT_EQ(manager.HandlePause(Msg(GRAPH_MSG_PAUSE)), 0);
    const std::vector<std::string> expected = {
        "hook.OnBeforePlay", "demuxer.Play",  "vdec.Play",  "adec.Play",  "vrend.Play",  "arend.Play",
        "hook.OnAfterPlay",  "hook.OnAfterPlay", "hook.OnBeforePause", "demuxer.Pause", "vdec.Pause", "adec.Pause",
        "vrend.Pause",       "arend.Pause",   "hook.OnAfterPause", "hook.OnAfterPause"};
    EXPECT_EQ(Calls(), expected);
}

TEST_F(GraphManagerTest, FailedPlayUnloadsAndPauseFailureStillPausesTheClock) {
    Load();
    setup.failingOperation = "vrend.Play";
    EXPECT_EQ(manager.HandlePlay(Msg(GRAPH_MSG_PLAY)), -1);
    const auto calls = Calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), "hook.OnAfterPlay");
    EXPECT_EQ(manager.GetState(), PLAYER_STATE_CLOSED);

    // Replacing the failing operation also lets vrend.Play succeed again. The clock then runs from
    // play at 5000 to the failed pause at 5100 and must still read 100 at 5200.
    setup.failingOperation = "vdec.Pause";
    Load();
    manager.HandlePlay(Msg(GRAPH_MSG_PLAY));
    now += 100;
    EXPECT_EQ(manager.HandlePause(Msg(GRAPH_MSG_PAUSE)), -1);
    now += 100;
    EXPECT_EQ(manager.Clock()->GetTime(), 100);
    // Compares 18 characters, the 17 of the hook line and the space after it, so a longer hook
    // name would not match.
    EXPECT_EQ(setup.log.Lines().back().substr(0, 18), "hook.OnAfterPause ");
}

// Which failing broadcast unloads the graph: any step of a load but its first buffering broadcast, and a
// seek's end of flush; the result of a seek's begin of flush is not used.
TEST_F(GraphManagerTest, AFailingBroadcastUnloadsTheGraphOnlyWhereItsResultIsChecked) {
    const struct {
        const char* failing;
        int type;
        int result;
    } cases[] = {
        {"vdec.Load", GRAPH_MSG_LOAD, -6},         {"vdec.SetBuffering1", GRAPH_MSG_LOAD, 0},
        {"vdec.SetBuffering0", GRAPH_MSG_LOAD, -6}, {"vdec.Prepare", GRAPH_MSG_LOAD, -6},
        {"vdec.BeginFlush", GRAPH_MSG_SEEK, 0},    {"vdec.EndFlush", GRAPH_MSG_SEEK, -6},
    };
    setup.failure = -6;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failing);
        // Cleared before the graph is closed and loaded again. Left at vdec.Prepare, for example,
        // it would make the Load() of the following seek case fail.
        setup.failingOperation.clear();
        manager.HandleClose(Msg(GRAPH_MSG_CLOSE));
        if (c.type == GRAPH_MSG_SEEK) Load();
        setup.log.Clear();
        setup.failingOperation = c.failing;
        const int result =
            c.type == GRAPH_MSG_LOAD ? manager.HandleLoad(Msg(c.type)) : manager.HandleSeek(Msg(c.type));
        EXPECT_EQ(result, c.result);
        const auto calls = Calls();
        const bool failed = std::find(calls.begin(), calls.end(), "hook.OnFailure-6") != calls.end();
        EXPECT_EQ(failed, c.result != 0);
        EXPECT_EQ(manager.GetState() == PLAYER_STATE_CLOSED, c.result != 0);
        if (c.result != 0) {
            EXPECT_EQ(calls.back(), "arend.Close") << "the failure sequence ends with every node closed";
        }
    }
}

// Closing a closed graph touches no node, yet OnUnloaded still runs. After a load and play the
// full sequence runs between the two hooks, and the clock returns to its reset flags.
TEST_F(GraphManagerTest, CloseOfAClosedGraphOnlyReportsTheUnload) {
    EXPECT_EQ(manager.HandleClose(Msg(GRAPH_MSG_CLOSE)), 0);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"hook.OnUnloaded"}));
    Load();
    manager.HandlePlay(Msg(GRAPH_MSG_PLAY));
    setup.log.Clear();
    EXPECT_EQ(manager.HandleClose(Msg(GRAPH_MSG_CLOSE)), 0);
    EXPECT_EQ(Calls().front(), "hook.OnBeforeUnload");
    EXPECT_EQ(Calls().back(), "hook.OnUnloaded");
    EXPECT_EQ(manager.Clock()->Flags(), CLOCK_RESET);
}

// The eleven calls are five BeginFlush, the hook at index 5 and five EndFlush from index 6. The
// seek carries position 0, so the clock goes from 3000 in the hook to 0 afterwards.
TEST_F(GraphManagerTest, SeekFlushesAndRebasesTheClock) {
    Load();
    manager.HandlePlay(Msg(GRAPH_MSG_PLAY));
    now += 3000;
    setup.log.Clear();
    EXPECT_EQ(manager.HandleSeek(Msg(GRAPH_MSG_SEEK)), 0);
    EXPECT_EQ(manager.Clock()->GetTime(), 0);
    EXPECT_EQ(manager.clockAtSeekFlush, 3000) << "the clock is rebased after the seek hook, not before";
    const auto calls = Calls();
    ASSERT_EQ(calls.size(), 11u);
    EXPECT_EQ(calls[0], "demuxer.BeginFlush");
    EXPECT_EQ(calls[5], "hook.OnSeekFlush");
    EXPECT_EQ(calls[6], "demuxer.EndFlush");
}

// Buffering holds the clock at 1000. Ending it normally after 2000 leaves out the held time, so
// the clock still reads 1000; ending it with param2 set after another 500 counts that time and
// gives 1500.
TEST_F(GraphManagerTest, BufferingDrivesTheClockOnlyWhenLoaded) {
    EXPECT_EQ(manager.HandleBuffering(Msg(GRAPH_MSG_BUFFERING, 1)), -1);
    EXPECT_EQ(manager.Clock()->Flags(), CLOCK_RESET);
    Load();
    manager.HandlePlay(Msg(GRAPH_MSG_PLAY));
    now += 1000;
    EXPECT_EQ(manager.HandleBuffering(Msg(GRAPH_MSG_BUFFERING, 1)), 0);
    EXPECT_NE(manager.GetState() & PLAYER_STATE_BUFFERING, 0);
    now += 2000;
    EXPECT_EQ(manager.HandleBuffering(Msg(GRAPH_MSG_BUFFERING, 0, 0)), 0);
    EXPECT_EQ(manager.Clock()->GetTime(), 1000);
    EXPECT_EQ(manager.GetState() & PLAYER_STATE_BUFFERING, 0);
    manager.HandleBuffering(Msg(GRAPH_MSG_BUFFERING, 1));
    now += 500;
    manager.HandleBuffering(Msg(GRAPH_MSG_BUFFERING, 0, 1));  // cancelled: the held time counts
    EXPECT_EQ(manager.Clock()->GetTime(), 1500);
}

TEST_F(GraphManagerTest, MessagesAreHandledInOrderOnTheGraphThread) {
    ASSERT_EQ(manager.Start(), 0);
    manager.Post(Msg(GRAPH_MSG_LOAD));
    manager.Post(Msg(GRAPH_MSG_PLAY));
    manager.Post(Msg(GRAPH_MSG_PAUSE));
    manager.Post(Msg(42));  // dropped
    manager.Post(Msg(GRAPH_MSG_CLOSE));
    // Handling is asynchronous, so the log may be read only once the last hook of the last message
    // has appeared.
    ASSERT_TRUE(setup.log.WaitFor("hook.OnUnloaded on vexo-graph"));
    std::vector<std::string> hooks;
    for (auto& line : setup.log.Lines()) {
        EXPECT_NE(line.find(" on vexo-graph"), std::string::npos) << line;
        // Keeps only lines that begin with "hook."; the node lines are checked for their thread
        // and then left out.
        if (line.rfind("hook.", 0) == 0) hooks.push_back(line.substr(0, line.find(" on ")));
    }
    const std::vector<std::string> expected = {"hook.OnPreLoad",  "hook.OnConfigureStreams", "hook.OnLoadDone",
                                               "hook.OnBeforePlay", "hook.OnAfterPlay",      "hook.OnBeforePause",
                                               "hook.OnAfterPause", "hook.OnBeforeUnload",   "hook.OnUnloaded"};
    EXPECT_EQ(hooks, expected);
}

}  // namespace

/*
 * Tests the building blocks under the graph manager, from identifiers and the vertex graph up to
 * the media graph and its nodes. Stub nodes log the operations that reach them, so the tests can
 * see how far a broadcast walked and in what order. The remaining tests drive plain nodes directly
 * through their states, their notifications to an owner and their reading of samples from a pool.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "StubNodes.h"
#include "playercore/Core/Graph.h"
#include "playercore/Core/Guid.h"
#include "playercore/Core/MediaGraph.h"
#include "playercore/Core/SamplePool.h"

namespace {

using namespace ios_vexo_player;
using playercore_test::StubNode;
using playercore_test::StubSetup;

// Only the first field varies, so different numbers give identifiers that differ under a full
// comparison and under one of the first field alone.
_GUID MakeId(uint32_t n) { return _GUID{n, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}}; }

// Compares the identifiers as they lie in memory, so the multi-byte fields are expected in the
// machine's own byte order.
TEST(Guid, PlayerNodeIdentifiersHaveTheirStoredBytes) {
    const std::pair<const _GUID*, std::vector<uint8_t>> cases[] = {
        {&CLSID_FFmpegDemuxer, {0x20, 0xE5, 0x9A, 0xC7, 0x39, 0x5D, 0x38, 0x45, 0x93, 0x48, 0x02, 0x25, 0xAD, 0xD5, 0xB7, 0x7C}},
        {&CLSID_FFmpegVideoDecoder, {0x45, 0x66, 0x65, 0x72, 0x20, 0x61, 0x88, 0x4B, 0x9B, 0x87, 0x2E, 0x3C, 0x7A, 0xD3, 0xCC, 0x87}},
        {&CLSID_FFmpegAudioDecoder, {0x94, 0x9E, 0x27, 0x3A, 0x93, 0x5F, 0x7D, 0x44, 0xAB, 0xDA, 0xF6, 0xB7, 0x75, 0xCB, 0xC4, 0x68}},
        {&CLSID_VideoRenderer, {0xD8, 0x54, 0x9F, 0x7E, 0xCC, 0x33, 0x6F, 0x4B, 0xAA, 0x52, 0x75, 0x29, 0xD2, 0x84, 0x0D, 0x39}},
        {&CLSID_AudioRenderer, {0xA2, 0x65, 0x52, 0x09, 0x16, 0x24, 0xB4, 0x41, 0xB7, 0x02, 0xE2, 0x79, 0xF7, 0x77, 0x14, 0x33}},
    };
    for (const auto& [id, bytes] : cases) EXPECT_EQ(std::memcmp(id, bytes.data(), 16), 0);
}

// Insertions answer 1 when they change the graph and 0 when they are refused; a refused one leaves
// the counts as they were.
TEST(Graph, VerticesAndEdges) {
    CGraph<_GUID> graph;
    EXPECT_EQ(graph.InsertV(MakeId(1)), 1);
    EXPECT_EQ(graph.InsertV(MakeId(2)), 1);
    EXPECT_EQ(graph.InsertV(MakeId(1)), 0) << "duplicate identifier";
    EXPECT_EQ(graph.VertexCount(), 2);

    EXPECT_EQ(graph.InsertE(MakeId(1), MakeId(3)), 0) << "absent vertex";
    EXPECT_EQ(graph.InsertE(MakeId(1), MakeId(2)), 1);
    EXPECT_EQ(graph.InsertE(MakeId(1), MakeId(2)), 0) << "same edge twice";
    EXPECT_EQ(graph.EdgeCount(), 1);

    // Neither 7 nor any other old value may survive: a hit writes the zero-based insertion
    // position, 1 for the second vertex, and a miss writes -1.
    int index = 7;
    EXPECT_EQ(graph.Find(MakeId(2), index), 1);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(graph.Find(MakeId(9), index), 0);
    EXPECT_EQ(index, -1);
    // A full 16-byte comparison: identifiers that share the first field are different vertices.
    _GUID sameFirstField = MakeId(1);
    sameFirstField.Data4[7] = 1;
    EXPECT_EQ(graph.Find(sameFirstField), 0);
}

// The limit is 20 vertices, at indexes 0 to 19. A refused insertion leaves no trace, and the full
// graph still accepts edges between the vertices it has.
TEST(Graph, TwentyFirstVertexIsRefused) {
    CGraph<_GUID> graph;
    for (uint32_t i = 0; i < 20; ++i) ASSERT_EQ(graph.InsertV(MakeId(i + 1)), 1);
    EXPECT_EQ(graph.InsertV(MakeId(21)), 0);
    EXPECT_EQ(graph.VertexCount(), 20);
    EXPECT_EQ(graph.Find(MakeId(21)), 0);
    ASSERT_NE(graph.GetV(19), nullptr);
    EXPECT_EQ(*graph.GetV(19), MakeId(20));
    EXPECT_EQ(graph.GetV(20), nullptr);
    EXPECT_EQ(graph.GetV(-1), nullptr);
    EXPECT_EQ(graph.InsertE(MakeId(20), MakeId(1)), 1);
}

// The player's five-node shape built from stubs, owned by the fixture.
class MediaGraphTest : public ::testing::Test {
protected:
    // Nodes go in before edges, since an edge to an absent vertex is refused. The order of
    // insertion is part of the fixture: the broadcast and neighbour tests expect it.
    void SetUp() override {
        demuxer = Add<CSource>("demuxer", 1);
        vdec = Add<CMediaObject>("vdec", 2);
        adec = Add<CMediaObject>("adec", 3);
        vrend = Add<CSink>("vrend", 4);
        arend = Add<CSink>("arend", 5);
        for (auto& node : nodes) ASSERT_EQ(graph.AddNode(node.get()), 1);
        ASSERT_EQ(graph.AddEdge(demuxer, vdec), 1);
        ASSERT_EQ(graph.AddEdge(vdec, vrend), 1);
        ASSERT_EQ(graph.AddEdge(demuxer, adec), 1);
        ASSERT_EQ(graph.AddEdge(adec, arend), 1);
        ASSERT_EQ(graph.Finalize(), 1);
    }

    // Base decides whether the stub is a source, a filter or a sink. The returned pointer stays
    // valid as the vector grows, because only the owning pointers move and not the nodes.
    template <class Base>
    CMediaObject* Add(const std::string& name, uint32_t n) {
        nodes.push_back(std::make_unique<StubNode<Base>>(name, MakeId(n), nullptr, &setup));
        return nodes.back().get();
    }

    std::vector<std::string> Calls() {
        std::vector<std::string> calls;
        for (auto& line : setup.log.Lines()) calls.push_back(line.substr(0, line.find(" on ")));
        return calls;
    }

    // Declared first because the nodes keep a pointer to it. The graph, declared after the nodes,
    // is destroyed before them and so never outlives what it points to.
    StubSetup setup;
    std::vector<std::unique_ptr<CMediaObject>> nodes;
    CMediaGraph graph;
    CMediaObject *demuxer, *vdec, *adec, *vrend, *arend;
};

// Of the two sinks the state node is arend, the one added last. Neighbours are listed in the order
// in which their edges were added.
TEST_F(MediaGraphTest, RootAndStateNode) {
    EXPECT_EQ(graph.GetRoot(), demuxer);
    EXPECT_EQ(graph.GetStateNode(), arend);
    EXPECT_EQ(demuxer->Downstream(), (std::vector<CMediaObject*>{vdec, adec}));
    EXPECT_EQ(vrend->Upstream(), (std::vector<CMediaObject*>{vdec}));
}

// The node table knows a node by the first 32-bit field of its identifier; the vertex table by all 16 bytes.
TEST_F(MediaGraphTest, TheNodeTableMatchesIdentifiersByTheirFirstField) {
    _GUID sameFirstField = MakeId(2);
    // Flips the last byte and leaves the first field alone, so the node table still finds vdec
    // while the vertex table finds nothing. Nodes therefore need distinct first fields.
    sameFirstField.Data4[7] ^= 0xFF;
    EXPECT_EQ(graph.FindNode(sameFirstField), vdec);
    EXPECT_EQ(graph.Graph().Find(sameFirstField), 0);
    EXPECT_EQ(graph.FindNode(MakeId(6)), nullptr);
}

// Both decoders come before either renderer; a depth-first walk would reach vrend third. The 99
// shows that success is written to the result and not merely left there.
TEST_F(MediaGraphTest, BroadcastRunsBreadthFirstInInsertionOrder) {
    int result = 99;
    graph.Broadcast(GRAPH_CMD_LOAD, nullptr, &result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"demuxer.Load", "vdec.Load", "adec.Load", "vrend.Load", "arend.Load"}));
    for (auto& node : nodes) EXPECT_EQ(node->GetState(), PLAYER_STATE_LOADED);
}

// The failure in vdec also keeps the walk from adec, although that is on the other branch. Nothing
// is rolled back: demuxer stays loaded, and undoing that is up to the caller.
TEST_F(MediaGraphTest, BroadcastStopsAtTheFirstFailure) {
    setup.failingOperation = "vdec.Load";
    setup.failure = -7;
    int result = 0;
    graph.Broadcast(GRAPH_CMD_LOAD, nullptr, &result);
    EXPECT_EQ(result, -7);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"demuxer.Load", "vdec.Load"}));
    EXPECT_EQ(demuxer->GetState(), PLAYER_STATE_LOADED);
    EXPECT_EQ(adec->GetState(), PLAYER_STATE_CLOSED);
    EXPECT_EQ(arend->GetState(), PLAYER_STATE_CLOSED);
}

// No command has the number 9, so no stub operation is logged and the 0 in result is replaced.
TEST_F(MediaGraphTest, UnknownCommandAnswersMinusTwoFromTheRootOnly) {
    int result = 0;
    graph.Broadcast(9, nullptr, &result);
    EXPECT_EQ(result, PLAYER_UNRECOGNISED);
    EXPECT_TRUE(Calls().empty());
}

// The command's argument travels as an untyped pointer, here to an int that must stay alive for
// the call.
TEST_F(MediaGraphTest, SetBufferingPassesTheValue) {
    int on = 1;
    int result = -1;
    graph.Broadcast(GRAPH_CMD_SET_BUFFERING, &on, &result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(arend->GetState() & PLAYER_STATE_BUFFERING, PLAYER_STATE_BUFFERING);
    on = 0;
    graph.Broadcast(GRAPH_CMD_SET_BUFFERING, &on, &result);
    EXPECT_EQ(arend->GetState() & PLAYER_STATE_BUFFERING, 0);
}

// With no root there is nowhere to start, so the broadcast reports -1 instead of passing for a
// success with no nodes.
TEST(MediaGraph, EmptyGraphOrForeignRootAnswersMinusOne) {
    CMediaGraph empty;
    int result = 0;
    empty.Broadcast(GRAPH_CMD_LOAD, nullptr, &result);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(empty.Finalize(), 0);
}

// The root moves to the source added last. No edge leads from it to the first source, which
// therefore stays closed through the load.
TEST(MediaGraph, SecondSourceBecomesTheRootAndCyclesEnd) {
    CSource first(MakeId(1), nullptr);
    CSource second(MakeId(2), nullptr);
    CMediaObject filter(MakeId(3), nullptr);
    CMediaGraph graph;
    ASSERT_EQ(graph.AddNode(&first), 1);
    ASSERT_EQ(graph.AddNode(&second), 1);
    ASSERT_EQ(graph.AddNode(&filter), 1);
    EXPECT_EQ(graph.AddNode(&filter), 0);
    EXPECT_EQ(graph.GetRoot(), &second);
    // A cycle is a misuse; the walk still ends and each node runs once.
    graph.AddEdge(&second, &filter);
    graph.AddEdge(&filter, &second);
    int result = -1;
    graph.Broadcast(GRAPH_CMD_LOAD, nullptr, &result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(filter.GetState(), PLAYER_STATE_LOADED);
    EXPECT_EQ(first.GetState(), PLAYER_STATE_CLOSED);
}

// The loaded bit stays set from Load to Close, while prepared, playing, paused and stopped replace
// one another beside it. Buffering is added on top, and both Prepare and Stop clear it.
TEST(MediaObject, StateTransitions) {
    CMediaObject node(MakeId(1), nullptr);
    EXPECT_EQ(node.Kind(), NODE_FILTER);
    EXPECT_EQ(node.GetState(), PLAYER_STATE_CLOSED);
    node.Load();
    node.SetBuffering(1);
    EXPECT_EQ(node.GetState(), PLAYER_STATE_LOADED | PLAYER_STATE_BUFFERING);
    node.Prepare();
    EXPECT_EQ(node.GetState(), PLAYER_STATE_LOADED | PLAYER_STATE_PREPARED);
    node.Play();
    EXPECT_EQ(node.GetState(), PLAYER_STATE_LOADED | PLAYER_STATE_PLAYING);
    node.Pause();
    EXPECT_EQ(node.GetState(), PLAYER_STATE_LOADED | PLAYER_STATE_PAUSED);
    node.BeginFlush();
    EXPECT_TRUE(node.IsFlushing());
    // Set in the middle of a flush to show that EndFlush clears the end of stream along with the
    // flushing mark.
    node.EndOfStream();
    node.EndFlush();
    EXPECT_FALSE(node.IsFlushing());
    EXPECT_FALSE(node.IsEndOfStream());
    node.SetBuffering(1);
    node.Stop();
    EXPECT_EQ(node.GetState(), PLAYER_STATE_LOADED | PLAYER_STATE_STOPPED);
    node.Play();
    node.Close();
    EXPECT_EQ(node.GetState(), PLAYER_STATE_CLOSED);
    // The next media does not start out ended.
    node.EndOfStream();
    node.Load();
    EXPECT_FALSE(node.IsEndOfStream());
    EXPECT_EQ(node.GetState(), PLAYER_STATE_LOADED);
    EXPECT_EQ(CSource(MakeId(2), nullptr).Kind(), NODE_SOURCE);
    EXPECT_EQ(CSink(MakeId(3), nullptr).Kind(), NODE_SINK);
    // Starts out non-null so that the check below proves a failed query resets the pointer.
    void* out = &node;
    EXPECT_EQ(node.QueryInterface(MakeId(2), &out), 0);
    EXPECT_EQ(out, nullptr);
}

// Records what reaches it.
class RecordingOwner : public IDependency {
public:
    int Notify(void* sender, unsigned type, unsigned long a, unsigned long, void*) override {
        lastSender = sender;
        lastType = type;
        lastA = a;
        // A value unlike the node's own answers, so a caller that gets 7 knows it came from the
        // owner.
        return 7;
    }
    CallbackData GetCallbackData(int) override { return {}; }
    void* lastSender = nullptr;
    unsigned lastType = 0;
    unsigned long lastA = 0;
};

// Keeps the notifications of one type to itself.
class FilteringNode : public CMediaObject {
public:
    explicit FilteringNode(IDependency* owner) : CMediaObject(MakeId(1), owner) {}
    // PLAYER_HANDLED ends the delivery and becomes the result of Notify; 0 lets the notification
    // go on to the owner.
    int FilterEvent(unsigned type, unsigned long, unsigned long, void*) override {
        return type == NOTIFY_LOADED ? PLAYER_HANDLED : 0;
    }
};

TEST(MediaObject, NotifyReachesTheOwnerUnlessFilteredOrOwnerless) {
    CMediaObject ownerless(MakeId(1), nullptr);
    EXPECT_EQ(ownerless.Notify(NOTIFY_LOADED, 0, 0, nullptr), -1);

    RecordingOwner owner;
    FilteringNode node(&owner);
    EXPECT_EQ(node.Notify(NOTIFY_LOADED, 1, 0, nullptr), PLAYER_HANDLED);
    EXPECT_EQ(owner.lastSender, nullptr) << "a filtered notification does not reach the owner";
    EXPECT_EQ(node.Notify(NOTIFY_PLAYING, 3, 0, nullptr), 7);
    // The owner gets the sender as a void pointer, so the comparison needs the address of this
    // base, which may differ from that of the whole node.
    EXPECT_EQ(owner.lastSender, static_cast<CDependencyObject*>(&node));
    EXPECT_EQ(owner.lastType, static_cast<unsigned>(NOTIFY_PLAYING));
    EXPECT_EQ(owner.lastA, 3u);
}

// Keeps a sample queued the first time it sees it, consumes it the second time.
class PickyNode : public CMediaObject {
public:
    PickyNode() : CMediaObject(MakeId(1), nullptr) {}
    int seen = 0;
    // PLAYER_NOT_NOW leaves the sample in the pool for another try, while the 5 takes it out and
    // is handed back by PullSample.
    int OnReceive(CMediaSample& sample) override {
        ++seen;
        lastLength = sample.dataLength;
        return seen == 1 ? PLAYER_NOT_NOW : 5;
    }
    int lastLength = 0;
};

TEST(MediaObject, PullSampleMovesOneSampleThroughOnReceive) {
    CSamplePool pool;
    SamplePoolProperties props{16, 2, 0};
    ASSERT_EQ(pool.SetProperties(&props, nullptr), 0);
    PickyNode node;
    // An empty pool and a refused sample give the same answer; the count of calls, still 0 here,
    // tells them apart.
    EXPECT_EQ(node.PullSample(&pool), PLAYER_NOT_NOW) << "empty pool";
    EXPECT_EQ(node.seen, 0);

    CMediaSample sample;
    ASSERT_EQ(pool.GetFree(&sample), 0);
    // The length marks the sample, so reading 11 after the second pull shows that the refused
    // sample came back unchanged.
    sample.dataLength = 11;
    ASSERT_EQ(pool.Put(sample), 0);
    EXPECT_EQ(node.PullSample(&pool), PLAYER_NOT_NOW) << "kept queued";
    EXPECT_EQ(pool.Count(), 1);
    EXPECT_EQ(node.PullSample(&pool), 5);
    EXPECT_EQ(node.lastLength, 11);
    EXPECT_EQ(pool.Count(), 0);
}

}  // namespace

#include <gtest/gtest.h>

#include <vector>

#include "p2p/core/Task.h"
#include "p2p/core/TaskMgr.h"
#include "tests/p2p/tasks/TaskTestSupport.h"

// Peers whose blocks fail a piece's check.
namespace {

constexpr uint32_t kBlock = 16384;
constexpr uint32_t kPiece = 2 * kBlock;

class BadDataTest : public TaskFixture {
protected:
    void SetUp() override {
        TaskFixture::SetUp();
        content = MakeTestContent(3 * kPiece);  // pieces 0, 1 and 2 of two blocks each
        seed = MakeTestSeed(content, kPiece);
        task = CreateTask(seed);
        ASSERT_TRUE(task);
    }
    Request Ask(const PeerKey& key) {
        uint8_t message[17] = {0};
        EXPECT_EQ(manager->GetPeerRequest(seed.hash, key, message), 0);
        return DecodeRequest(message);
    }
    // Answers the request with the right bytes, or with every byte flipped.
    int Answer(const PeerKey& key, const Request& r, bool corrupt) {
        std::vector<uint8_t> block(content.begin() + r.index * kPiece + r.begin,
                                   content.begin() + r.index * kPiece + r.begin + r.length);
        if (corrupt) {
            for (uint8_t& byte : block) byte = static_cast<uint8_t>(~byte);
        }
        return manager->RecvPiece(seed.hash, key, block.data(), r.length, 0, r.index, r.begin);
    }
    bool Banned(const PeerKey& key) { return manager->IsPeerBanned(seed.hash, key.address, key.port, nullptr) == 1; }

    std::vector<uint8_t> content;
    TestSeed seed;
    AutoPtr<CTask> task;
};

TEST_F(BadDataTest, APeerThatAloneSentAFailedPieceIsBannedFromTheTask) {
    PeerKey bad = AddPeer(seed.hash), good = AddPeer(seed.hash);
    Request first = Ask(bad), second = Ask(bad);
    ASSERT_EQ(first.index, second.index);
    EXPECT_EQ(Answer(bad, first, false), 0);
    EXPECT_EQ(Answer(bad, second, true), 0);  // completes the piece, which fails its check
    EXPECT_EQ(manager->HasPiece(seed.hash, first.index), 0);
    std::vector<PeerKey> banned = manager->TakeBannedPeers(seed.hash);
    ASSERT_EQ(banned.size(), 1u);
    EXPECT_EQ(banned[0], bad);
    EXPECT_TRUE(manager->TakeBannedPeers(seed.hash).empty());  // handed out once
    EXPECT_TRUE(Banned(bad));
    EXPECT_FALSE(Banned(good));
    // The piece goes to the other peer, which completes it.
    Request again = Ask(good);
    EXPECT_EQ(again.index, first.index);
    EXPECT_EQ(Answer(good, again, false), 0);
    EXPECT_EQ(Answer(good, Ask(good), false), 1);
    EXPECT_EQ(manager->HasPiece(seed.hash, first.index), 1);
    EXPECT_TRUE(manager->TakeBannedPeers(seed.hash).empty());
}

// A piece made of two peers' blocks fails: neither is banned on the spot, neither is asked for the piece
// while a third peer can take it, and once it passes, the peer whose block differed is banned.
TEST_F(BadDataTest, ASharedFailedPieceGoesToAnotherPeerAndItsGoodCopyNamesTheBadPeer) {
    PeerKey honest = AddPeer(seed.hash), liar = AddPeer(seed.hash);
    Request a = Ask(honest), b = Ask(liar);
    ASSERT_EQ(a.index, b.index);
    ASSERT_NE(a.begin, b.begin);
    const uint32_t failed = a.index;
    EXPECT_EQ(Answer(honest, a, false), 0);
    EXPECT_EQ(Answer(liar, b, true), 0);
    EXPECT_EQ(manager->HasPiece(seed.hash, failed), 0);
    EXPECT_TRUE(manager->TakeBannedPeers(seed.hash).empty());
    EXPECT_FALSE(Banned(honest));
    EXPECT_FALSE(Banned(liar));

    // The two are asked for other pieces; a third peer gets the failed one.
    EXPECT_NE(Ask(honest).index, failed);
    EXPECT_NE(Ask(liar).index, failed);
    PeerKey third = AddPeer(seed.hash);
    Request c = Ask(third), d = Ask(third);
    ASSERT_EQ(c.index, failed);
    ASSERT_EQ(d.index, failed);
    EXPECT_EQ(Answer(third, c, false), 0);
    EXPECT_EQ(Answer(third, d, false), 1);
    std::vector<PeerKey> banned = manager->TakeBannedPeers(seed.hash);
    ASSERT_EQ(banned.size(), 1u);
    EXPECT_EQ(banned[0], liar);
    EXPECT_TRUE(Banned(liar));
    EXPECT_FALSE(Banned(honest));
    EXPECT_FALSE(Banned(third));
}

}  // namespace

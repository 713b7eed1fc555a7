/*
 * These helpers give each test a working task engine of its own and the shortest way to a task
 * with peers. Set-up prepares the engine folder and clock and then builds the manager, through
 * which the other helpers act. A test normally creates a task first and adds peers to it
 * afterwards, because a peer's bit field is sized from the piece count of the task. Requests are
 * then read back through the decoder.
 */
#include "tests/p2p/tasks/TaskTestSupport.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "p2p/core/DbTaskConfig.h"
#include "p2p/core/EngineFolders.h"
#include "p2p/core/EngineSettings.h"
#include "p2p/core/Sha1.h"
#include "p2p/core/TaskMgr.h"

Request DecodeRequest(const uint8_t m[17]) {
    auto be = [](const uint8_t* p) {
        return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
               static_cast<uint32_t>(p[2]) << 8 | p[3];
    };
    // Four bytes of length, one of id and three more four-byte numbers make up the 17 bytes, so
    // the numbers after the id start at the unaligned offsets 5, 9 and 13.
    return Request{be(m), m[4], be(m + 5), be(m + 9), be(m + 13)};
}

void TaskFixture::SetUp() {
    root = SetUpSimpleTaskEngine("p2ptasks", clock);
    ASSERT_FALSE(root.empty());
    manager = std::make_unique<CTaskMgr>();
}

void TaskFixture::TearDown() {
    // The manager is destroyed while the makers, the database and the folder paths still stand;
    // the files go last.
    manager.reset();
    CTaskMgr::SetTaskMakers({});
    CDbTaskConfig::FreeInstance();
    EngineFolders::Reset();
    ResetEngineSettings();
    RemoveDirectoryTree(root.c_str());
}

AutoPtr<CTask> TaskFixture::CreateTask(const TestSeed& seed, const std::string& fileName, int background) {
    if (!InstallTestSeed(seed)) return {};
    if (manager->CreateTask(seed.hash, MediaPath(fileName), 0, background, nullptr) < 0) return {};
    return manager->GetTask(seed.hash);
}

PeerKey TaskFixture::AddPeer(const uint8_t hash[20], const std::vector<uint32_t>& pieces, bool server,
                             uint8_t linkKind) {
    uint32_t n = m_nextPeer++;
    PeerKey key{0x0100007Fu + (n << 24), static_cast<uint16_t>(7000 + n), n};
    char id[32];
    snprintf(id, sizeof(id), "VEXO%s%012u", server ? "0000" : "0021", n);
    manager->AddPeer(hash, key, key.address, key.port, true, linkKind == PEER_LINK_RELIABLE_UDP ? 1 : 0, linkKind,
                     reinterpret_cast<const uint8_t*>(id));
    int bytes = manager->GetBitFieldLength(hash);
    std::vector<uint8_t> bits(static_cast<size_t>(bytes > 0 ? bytes : 0), 0);
    uint32_t count = manager->GetPieceCount(hash);
    for (uint32_t i = 0; i < count; ++i) {
        bool has = pieces.empty();
        for (uint32_t p : pieces) has = has || p == i;
        // Piece 0 is the highest bit of the first byte: piece 10 sets 0x20 in byte 1. Listed
        // pieces past the count are ignored.
        if (has) bits[i / 8] |= static_cast<uint8_t>(0x80u >> (i % 8));
    }
    manager->SetPeerBitField(hash, key, bits.data(), static_cast<uint32_t>(bits.size()));
    manager->SetPeerStatus(hash, key, PEER_READY);
    return key;
}

std::vector<uint8_t> TaskFixture::ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool TaskFixture::Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

TestSeed TaskFixture::SyntheticSeed(uint64_t length, uint32_t pieceLength) {
    uint64_t count = (length + pieceLength - 1) / pieceLength;
    std::string pieces;
    pieces.reserve(count * 20);
    for (uint64_t i = 0; i < count; ++i) {
        uint8_t digest[20];
        Sha1Digest(&i, sizeof(i), digest);
        pieces.append(reinterpret_cast<const char*>(digest), 20);
    }
    auto text = [](const std::string& s) { return std::to_string(s.size()) + ":" + s; };
    TestSeed seed;
    seed.bytes = "d8:announce" + text("http://tracker.test/announce") + "4:infod6:lengthi" + std::to_string(length) +
                 "e4:name" + text("big.mkv") + "12:piece lengthi" + std::to_string(pieceLength) + "e6:pieces" +
                 text(pieces) + "ee";
    // The hash covers the joined digests, not the info dictionary, and the digests depend on the
    // index alone: two of these seeds with equal piece counts share one hash.
    Sha1Digest(pieces.data(), pieces.size(), seed.hash);
    return seed;
}

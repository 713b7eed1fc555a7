#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "p2p/core/Peer.h"
#include "p2p/core/RefCountedObject.h"
#include "tests/p2p/fakes/SimpleDownloadTask.h"

class CTask;
class CTaskMgr;

// A decoded 17-byte request message.
struct Request {
    uint32_t lengthField = 0;
    uint8_t id = 0;
    uint32_t index = 0;
    uint32_t begin = 0;
    uint32_t length = 0;
};
Request DecodeRequest(const uint8_t message[17]);

// A fresh engine data folder, the virtual engine tick, the task database open in the folder, the simple
// download task as the maker of link tasks, and one task manager per case; everything is undone after.
class TaskFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Installs the seed of data and creates the task of its hash; the task, or an empty holder.
    AutoPtr<CTask> CreateTask(const TestSeed& seed, const std::string& fileName = "movie.mp4", int background = 0);
    // Files a ready peer holding the listed pieces (all when empty) with the task.
    PeerKey AddPeer(const uint8_t hash[20], const std::vector<uint32_t>& pieces = {}, bool server = false,
                    uint8_t linkKind = PEER_LINK_TCP);
    std::string MediaPath(const std::string& name) const { return root + "media/" + name; }
    static std::vector<uint8_t> ReadFile(const std::string& path);
    static bool Exists(const std::string& path);
    // A seed of the given length whose piece digests are made up (for tasks whose data never arrives).
    static TestSeed SyntheticSeed(uint64_t length, uint32_t pieceLength);

    std::atomic<uint32_t> clock{100000};
    std::string root;  // ends in "/"
    std::unique_ptr<CTaskMgr> manager;

private:
    uint32_t m_nextPeer = 1;
};

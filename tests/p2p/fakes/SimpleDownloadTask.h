#pragma once

// A plain download task for the engine core's tests and benchmarks: one data file, the seed and state
// files named after the hash, reads only of pieces that are present, writes that mark the state and save
// it. It stands in for the engine's own download task so that the task, the scheduler and the registry
// can be driven end to end.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "p2p/core/Task.h"

class SimpleDownloadTask : public CTask {
public:
    SimpleDownloadTask(const uint8_t hash[20], const std::string& dataPath);

    // 0 ready (or waiting for its seed), 1 already complete, -1 when the seed on disk does not belong
    // to the hash or the data file cannot be opened.
    int Init(int mode) override;
    int32_t ReadData(uint8_t* buffer, uint32_t length, uint32_t index, uint32_t offset, int forPeer) override;
    int32_t WriteData(const uint8_t* buffer, uint32_t length, uint32_t index, uint32_t offset) override;

    // Pieces written through WriteData, in order.
    std::vector<uint32_t> WrittenOrder();

    // Makes the next data write fail (disk full and the like).
    void FailNextWrite() { m_failNextWrite = true; }

private:
    std::mutex m_orderLock;
    std::vector<uint32_t> m_written;
    bool m_failNextWrite = false;
};

// The bencoded seed of data cut into pieces of pieceLength, and the hash of a task of an own link made
// from it (SHA-1 of the piece table).
struct TestSeed {
    std::string bytes;
    uint8_t hash[20];
};
TestSeed MakeTestSeed(const std::vector<uint8_t>& data, uint32_t pieceLength, const std::string& name = "movie.mp4",
                      const std::string& announce = "http://tracker.test/announce");

// Writes the seed into the engine's seed folder under the hash's name, as a download would find it.
bool InstallTestSeed(const TestSeed& seed);

// Sets up an engine core in a new temporary folder for tests: settings with the given tick clock and a
// fixed time, the tmp and media folders, the task database, and tasks of links made as SimpleDownloadTask.
// The folder's path ends in "/"; empty when the folder or the database could not be made.
std::string SetUpSimpleTaskEngine(const char* prefix, std::atomic<uint32_t>& clock);

// Deterministic test content.
std::vector<uint8_t> MakeTestContent(size_t length, uint32_t seed = 7);

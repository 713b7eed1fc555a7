#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tests/p2p/fakes/RecordingServices.h"
#include "tests/p2p/fakes/SimpleDownloadTask.h"

// A fresh engine data folder, the virtual tick, a fixed wall clock, recording fakes of the network
// services, the engine's own task makers and the task database open; every process-wide engine object is
// freed after the case.
class EngineFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Settings the case may change before Apply (called by SetUp once).
    void ApplySettings();
    std::string Media(const std::string& name) const;
    std::string Seeds(const std::string& name) const;
    static void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);
    static void WriteText(const std::string& path, const std::string& text);
    static std::vector<uint8_t> ReadBytes(const std::string& path);
    static bool Exists(const std::string& path);
    static long long SizeOf(const std::string& path);
    // Writes a download state for the seed's figures with the listed pieces present.
    static void WriteState(const std::string& name, uint64_t length, uint32_t pieceLength,
                           const std::vector<uint32_t>& pieces);
    // Makes the task of a seed named "many" holding `count` files of 100 bytes ("f0.bin", "f1.bin", ...),
    // more than the 255 some records hold; answers the task manager's result and the task's hash.
    int CreateManyFileTask(int count, uint8_t hash[20]);
    void SetMinValue(int enableDelTask, int minValue);
    // Frees the engine's process-wide objects (task manager, database, share thread, ids, commands).
    static void FreeEngineObjects();

    std::atomic<uint32_t> clock{100000};
    std::atomic<int64_t> freeSpace{int64_t{1} << 40};
    std::string root;  // ends in "/"
    std::unique_ptr<RecordingServices> services;
};

// A bencoded seed with several files (path elements joined by "/"), and its info hash.
struct MultiSeed {
    std::string bytes;
    uint8_t infoHash[20];
};
MultiSeed MakeMultiFileSeed(const std::vector<uint8_t>& data, uint32_t pieceLength, const std::string& name,
                            const std::vector<std::pair<std::string, uint64_t>>& files,
                            const std::string& announce = "http://tracker.test/announce");
// The same without data: made-up piece digests for a content of length bytes.
MultiSeed MakeSparseSeed(uint64_t length, uint32_t pieceLength, const std::string& name,
                         const std::vector<std::pair<std::string, uint64_t>>& files);

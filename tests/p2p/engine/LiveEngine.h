#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "p2p/core/VexoNet.h"

// A whole engine with its real network half (transport, local media server, HTTP agent) on loopback, from
// a fresh data folder. No outside server is reached: names resolve only when dotted, STUN asks loopback.
class LiveEngine : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    void Start();
    void Stop();
    uint16_t HttpPort() const;
    // Runs a shell command and answers its standard output (bounded by the command itself).
    static std::string Run(const std::string& command, int* status = nullptr);
    static std::vector<uint8_t> ReadBytes(const std::string& path);
    static void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);
    static bool Exists(const std::string& path);
    // A small real MP4 made by ffmpeg (cached per process).
    std::vector<uint8_t> MakeMovie();

    std::atomic<uint32_t> clock{100000};
    std::string root;  // ends in "/"
    std::string data;  // the engine's data folder
    IVexoNet* net = nullptr;
};

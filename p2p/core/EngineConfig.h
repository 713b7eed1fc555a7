#pragma once

#include <cstdint>
#include <string>

// The engine settings kept in "VexoCfg.ini", as the start reads them.
struct EngineConfig {
    bool hasPeerId = false;
    uint8_t peerId[20] = {0};
    int protocol = 3;
    int udpOnly = 0;
    int setListenPort = 0;
    uint16_t listenPort = 0;  // host order
    std::string mediaPath;
    int enableDelTask = 0;
    int minValue = 0;  // g_iMinValue
    int keepTerminal = 0;
    int logLevel = 0;
    int speedLimit = 10;      // g_speedlimit
    int lastSpeedLimit = 10;  // g_lastSpeedlimit
    uint8_t uploadLimit = 0;
    uint8_t peersLimit = 20;
    uint8_t seedsLimit = 25;
    uint16_t httpPort = 8032;
    uint16_t httpLimited = 0;
    uint16_t logKind = 0;
    uint32_t startTime = 0;
    int autoLogin = 0;
};

// Reads the configuration file into config and writes back every missing key with its default, so the
// file is complete after the first start. A missing file is created and filled with the defaults. Also
// applies the log level and the speed-limit level. dataFolder ends in "/"; startTime is seconds since 1970.
// Answers 0, or -1 when the file could not be written.
int LoadConfigFile(const std::string& path, const std::string& dataFolder, uint32_t startTime,
                   EngineConfig* config);

// The configuration read at the last start.
EngineConfig GetEngineConfig();
// Replaces the configuration in force without touching the file (tests, and callers that changed a value).
void SetEngineConfig(const EngineConfig& config);

// Stores a peer id as "UserID" (transformed and in hexadecimal), as the start and the tracker login do.
int StorePeerId(const std::string& path, const uint8_t peerId[20]);

#pragma once

#include <atomic>
#include <cstdint>

// Engine-wide state that start, stop and the facade set and the engine's threads read.
extern std::atomic<bool> g_bEngineRunning;   // cleared by stop; the task loader checks it between rows
extern std::atomic<bool> g_bNetworkRunning;  // tracker agent and message pool running
extern std::atomic<uint32_t> g_uHostIP;      // the device's IPv4 address, network order
extern std::atomic<int> g_NATtype;           // 0 (reachable) to 7
extern std::atomic<uint16_t> g_listenPort;   // host order
extern std::atomic<int> g_udpOnly;
extern std::atomic<int> g_speedlimit;      // the speed-limit level in force
extern std::atomic<int> g_lastSpeedlimit;  // the level read from the configuration
extern std::atomic<int> g_uploadStatus;    // 0: piece requests from peers are ignored
extern std::atomic<int> g_logType;
extern std::atomic<uint32_t> g_agentServerIP;  // network order
extern std::atomic<uint32_t> g_engineVersion;

/*
 * Gives the engine-wide atomics their values from before the first start. Each is atomic by
 * itself; two read together may belong to different moments.
 */
#include "p2p/core/EngineState.h"

std::atomic<bool> g_bEngineRunning{true};
std::atomic<bool> g_bNetworkRunning{true};
std::atomic<uint32_t> g_uHostIP{0};
std::atomic<int> g_NATtype{0};
std::atomic<uint16_t> g_listenPort{0};
std::atomic<int> g_udpOnly{0};
std::atomic<int> g_speedlimit{10};
std::atomic<int> g_lastSpeedlimit{10};
std::atomic<int> g_uploadStatus{1};
std::atomic<int> g_logType{0};
std::atomic<uint32_t> g_agentServerIP{0};
std::atomic<uint32_t> g_engineVersion{0};

#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// Everything about the engine's surroundings that a test must control: the clock, ports, addresses,
// server names, name resolution, the free-space probe and the folders. The defaults are the values the
// engine uses in the program; tests replace the record before they start engine code.
struct EngineSettings {
    // Millisecond tick, 32 bits, only differences matter. Default: the monotonic clock.
    std::function<uint32_t()> tickCount;
    // Wall-clock time in seconds since 1970 (creation dates written into seeds). Default: the system clock.
    std::function<int64_t()> currentTime;
    // Resolves a host name (or a dotted address) to an IPv4 address in network order; 0 when unknown.
    std::function<uint32_t(const std::string& host)> resolver;
    // Free bytes available to an unprivileged writer on the file system holding the path; -1 on failure.
    std::function<int64_t(const std::string& path)> freeSpaceProbe;
    // Where the engine's log hook sends its texts (level, text); empty: the texts are dropped.
    std::function<void(int level, const std::string& text)> logSink;
    // Holds the calling thread for the milliseconds given (the engine stop's last step). Default: sleeps.
    std::function<void(uint32_t milliseconds)> pause;
    // Run by the facade's peer query after it has taken the peer count and before it walks the peers;
    // empty by default (tests change the peer group there).
    std::function<void()> peerWalkStart;

    // Ports.
    uint16_t localMediaServerPort = 18022;
    uint16_t listenPortFirst = 4096;  // random listening ports are drawn from this range
    uint16_t listenPortLast = 8191;
    // When set, the range bounds every port the engine listens on: the fixed fallback ports and a
    // configured port outside it are not tried, and the whole range is tried before listening fails.
    // Unset (the default), only the random draws come from the range.
    bool listenRangeBinding = false;
    // Local address the engine's listening sockets bind to (IPv4, network order; 0: all interfaces).
    uint32_t listenBindAddress = 0;

    // Addresses (IPv4, network order; 0: discover at run time).
    uint32_t localAddress = 0;
    uint32_t publicAddress = 0;

    // Server host names.
    std::string cloudServiceHost = "cloud.vexo.net";  // resolved by the tracker agent, not by URL parsing
    std::string ownTrackerUrl = "http://t.vexo.net:80/";
    std::string stunServerHost = "stun.vexo.net";
    // Asked when the first answers a NAT type of 6 or 7.
    std::string stunSecondaryHost = "stun2.vexo.net";
    // The HTTP agent's server, resolved at start, and the address used when it does not resolve
    // (IPv4, network order: 203.0.113.9).
    std::string agentServerHost = "agent.vexo.net";
    uint32_t agentServerFallbackAddress = 0x097100CBu;
    // Address used when the STUN server's name does not resolve (IPv4, network order): 203.0.113.7.
    uint32_t stunFallbackAddress = 0x077100CBu;
    // Wait of the NAT test between sends while no answer comes.
    int stunWaitMs = 300;

    // Name resolution through the host-name cache: attempts and spacing.
    int resolveAttempts = 500;
    int resolveIntervalMs = 10;
    // Receive time-out of the one-shot HTTP download.
    int httpReceiveTimeoutMs = 10000;
    // Interface whose link-layer address identifies the device.
    std::string macInterfaceName = "en0";

    // Key of the transform that keeps the peer id in the configuration file ("UserID").
    uint32_t peerIdScrambleKey = 0x5645584Fu;

    // The engine's own servers: host names, the addresses used when a name does not resolve (IPv4,
    // network order, 203.0.113.x) and ports (host order).
    std::string trackerHost = "tracker.vexo.net";
    uint32_t trackerFallbackAddress = 0x0A7100CBu;  // 203.0.113.10
    uint16_t trackerPort = 80;
    std::string relayHost = "agent.vexo.net";  // the tracker's TCP relay when no list entry is known
    uint32_t relayFallbackAddress = 0x0B7100CBu;  // 203.0.113.11
    uint16_t relayPort = 80;
    std::string relayListUrl = "http://update.vexo.net/agent.cfg";
    std::string accTrackerHost = "acc.vexo.net";
    uint32_t accTrackerFallbackAddress = 0x0C7100CBu;  // 203.0.113.12
    uint16_t accTrackerPort = 80;
    std::string accDirectoryHost = "vipacc.vexo.net";
    uint32_t accDirectoryFallbackAddress = 0x0D7100CBu;  // 203.0.113.13
    uint16_t accDirectoryPort = 80;
    std::string accReferringSite = "http://www.vexo.net/";
    std::string cacheDirectoryHost = "cache.vexo.net";
    uint32_t cacheDirectoryFallbackAddress = 0x0E7100CBu;  // 203.0.113.14
    uint16_t cacheDirectoryPort = 80;
    std::string statisticsHost = "stat.vexo.net";
    uint32_t statisticsFallbackAddress = 0x0F7100CBu;  // 203.0.113.15
    uint16_t statisticsPort = 80;
    std::string downloadLogHost = "ulog.vexo.net";
    uint32_t downloadLogFallbackAddress = 0x107100CBu;  // 203.0.113.16
    uint16_t downloadLogPort = 8050;
    // Whether this run sends download-log records: -1 draws one run in a hundred, 0 never, 1 always.
    int downloadLogSample = -1;
    std::string memberLoginHost = "login.vexo.net";
    uint32_t memberLoginFallbackAddress = 0x117100CBu;  // 203.0.113.17
    uint16_t memberLoginPort = 80;
    uint16_t cloudPort = 5500;  // the cloud session's server is cloudServiceHost
    // The cloud session's wait for its connection, then its send and receive time-outs.
    int cloudConnectTimeoutMs = 20000;
    int cloudIoTimeoutMs = 5000;
    // Local-network search: multicast group (network order), port, and whether own datagrams loop back.
    uint32_t lanGroupAddress = 0xFAFFFFE5u;  // 229.255.255.250
    uint16_t lanPort = 20110;
    bool lanMulticastLoop = false;
    // UPnP port mapping: the routing table naming the default gateway, the SSDP group (network order)
    // and port the searches go to.
    std::string upnpRouteFile = "/proc/net/route";
    uint32_t ssdpGroupAddress = 0xFAFFFFEFu;  // 239.255.255.250
    uint16_t ssdpPort = 1900;

    // Folders, each ending in "/". Empty home/caches/temp folders fall back to $HOME, $HOME/Library/Caches
    // and $TMPDIR (or /tmp).
    std::string homeFolder;
    std::string cachesFolder;
    std::string tempFolder;
};

// The record in force. Readers get a snapshot that stays valid while they hold it.
std::shared_ptr<const EngineSettings> GetEngineSettings();
// Replaces the record; unset functions are filled with the defaults.
void SetEngineSettings(EngineSettings settings);
// Back to the defaults.
void ResetEngineSettings();
// The default functions, for tests that wrap them.
uint32_t DefaultTickCount();
int64_t DefaultCurrentTime();
uint32_t DefaultResolver(const std::string& host);
int64_t DefaultFreeSpaceProbe(const std::string& path);

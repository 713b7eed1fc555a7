#include "p2p/engine/NetServicesSetup.h"

#include <memory>

#include "p2p/core/EngineClients.h"
#include "p2p/core/NetServices.h"
#include "p2p/net/DNSCache.h"
#include "p2p/net/Scramble.h"
#include "p2p/net/StunClient.h"
#include "p2p/net/dispatch/DispatchMgr.h"
#include "p2p/net/pool/MsgPool.h"
#include "p2p/net/servers/AccTrack.h"
#include "p2p/net/servers/LanSearch.h"
#include "p2p/net/servers/TrackerAgent.h"
#include "p2p/net/servers/Ulog.h"
#include "p2p/net/servers/Users.h"
#include "p2p/net/servers/VexoCacheClient.h"
#include "p2p/net/servers/VipAccTracker.h"
#include "p2p/net/thread/NetworkInterface.h"
#include "p2p/net/thread/TudpService.h"
#include "p2p/net/upnp/Upnp.h"

namespace {

// The engine start's hooks onto the server clients.
class CacheClientService : public ICacheClient {
public:
    void Start() override { StartCacheClient(); }
    void Stop() override { StopCacheClient(); }
    ~CacheClientService() override { StopCacheClient(); }
};

class StartReportService : public IStartReport {
public:
    // The download log draws its own sample and builds its device id from the hardware address.
    void Report(const char* /*deviceId*/, const char* /*version*/, uint32_t startTime) override {
        StartDownloadLog(startTime);
    }
    ~StartReportService() override { CUlog::FreeInstance(); }
};

// The message pool starts and polls the search; freeing the service closes it.
class LanSearchService : public ILanSearch {
public:
    ~LanSearchService() override {
        CLanSearch::Instance()->Close();
        CLanSearch::FreeInstance();
    }
};

// Made and freed with the engine: the socket threads, the reliable UDP manager and both queues.
class NetworkThreadsService : public INetworkThreads {
public:
    NetworkThreadsService() { CNetworkInterface::Instance(); }
    ~NetworkThreadsService() override { CNetworkInterface::FreeInstance(); }
};

}  // namespace

void InstallNetServices() {
    CScrambleInterface::SetFactory([] { return std::make_unique<CPacketScramble>(); });
    CDNSCacheInterface::SetFactory([] { return std::make_unique<CDNSCache>(); });
    CStunInterface::SetFactory([] { return std::make_unique<CStunClient>(); });
    // Also the reliable UDP manager, which must exist before the network starts.
    CDispatchMgr::Install();
    CNetworkInterfaceService::SetFactory([] { return std::make_unique<NetworkThreadsService>(); });
    // The clients of the engine's own servers.
    CTrackerAgent::Install();
    CAccTrack::Install();
    CUsers::Install();
    CCacheClientInterface::SetFactory([] { return std::make_unique<CacheClientService>(); });
    CUlogInterface::SetFactory([] { return std::make_unique<StartReportService>(); });
    CLanSearchInterface::SetFactory([] { return std::make_unique<LanSearchService>(); });
    CUpnp::Install();
    CMsgPool::Install();
}

void UninstallNetServices() {
    // The message pool first: its threads use the other services.
    CMsgPoolInterface::FreeInstance();
    // The tracker agent first: it is the reliable UDP manager's tracker while it runs.
    CTrackerInterface::FreeInstance();
    CAccTrackInterface::FreeInstance();
    CVIPACCTracker::FreeInstance();
    CUsersInterface::FreeInstance();
    CScrambleInterface::FreeInstance();
    CDNSCacheInterface::FreeInstance();
    CStunInterface::FreeInstance();
    CScrambleInterface::SetFactory(nullptr);
    CDNSCacheInterface::SetFactory(nullptr);
    CStunInterface::SetFactory(nullptr);
    CDispatchMgrInterface::FreeInstance();
    CNetworkInterfaceService::FreeInstance();
    CNetworkInterfaceService::SetFactory(nullptr);
    CTudpInterface::FreeInstance();
    CDispatchMgrInterface::SetFactory(nullptr);
    CTudpInterface::SetFactory(nullptr);
    CTrackerInterface::SetFactory(nullptr);
    CAccTrackInterface::SetFactory(nullptr);
    CUsersInterface::SetFactory(nullptr);
    CCacheClientInterface::FreeInstance();
    CUlogInterface::FreeInstance();
    CLanSearchInterface::FreeInstance();
    CUpnpInterface::FreeInstance();
    CMsgPoolInterface::SetFactory(nullptr);
    CCacheClientInterface::SetFactory(nullptr);
    CUlogInterface::SetFactory(nullptr);
    CLanSearchInterface::SetFactory(nullptr);
    CUpnpInterface::SetFactory(nullptr);
}

#include "p2p/net/NetServicesSetup.h"

#include <memory>

#include "p2p/core/NetServices.h"
#include "p2p/net/DNSCache.h"
#include "p2p/net/Scramble.h"
#include "p2p/net/StunClient.h"
#include "p2p/net/dispatch/DispatchMgr.h"
#include "p2p/net/servers/AccTrack.h"
#include "p2p/net/servers/TrackerAgent.h"
#include "p2p/net/servers/Users.h"
#include "p2p/net/thread/TudpService.h"

void InstallNetServices() {
    CScrambleInterface::SetFactory([] { return std::make_unique<CPacketScramble>(); });
    CDNSCacheInterface::SetFactory([] { return std::make_unique<CDNSCache>(); });
    CStunInterface::SetFactory([] { return std::make_unique<CStunClient>(); });
    // Also the reliable UDP manager, which must exist before the network starts.
    CDispatchMgr::Install();
    // The clients of the engine's own servers.
    CTrackerAgent::Install();
    CAccTrack::Install();
    CUsers::Install();
}

void UninstallNetServices() {
    // The tracker agent first: it is the reliable UDP manager's tracker while it runs.
    CTrackerInterface::FreeInstance();
    CAccTrackInterface::FreeInstance();
    CUsersInterface::FreeInstance();
    CScrambleInterface::FreeInstance();
    CDNSCacheInterface::FreeInstance();
    CStunInterface::FreeInstance();
    CScrambleInterface::SetFactory(nullptr);
    CDNSCacheInterface::SetFactory(nullptr);
    CStunInterface::SetFactory(nullptr);
    CDispatchMgrInterface::FreeInstance();
    CTudpInterface::FreeInstance();
    CDispatchMgrInterface::SetFactory(nullptr);
    CTudpInterface::SetFactory(nullptr);
    CTrackerInterface::SetFactory(nullptr);
    CAccTrackInterface::SetFactory(nullptr);
    CUsersInterface::SetFactory(nullptr);
}

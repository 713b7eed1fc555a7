#include "p2p/net/NetServicesSetup.h"

#include <memory>

#include "p2p/core/NetServices.h"
#include "p2p/net/DNSCache.h"
#include "p2p/net/Scramble.h"
#include "p2p/net/StunClient.h"
#include "p2p/net/dispatch/DispatchMgr.h"
#include "p2p/net/thread/TudpService.h"

void InstallNetServices() {
    CScrambleInterface::SetFactory([] { return std::make_unique<CPacketScramble>(); });
    CDNSCacheInterface::SetFactory([] { return std::make_unique<CDNSCache>(); });
    CStunInterface::SetFactory([] { return std::make_unique<CStunClient>(); });
    // Also the reliable UDP manager, which must exist before the network starts.
    CDispatchMgr::Install();
}

void UninstallNetServices() {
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
}

#include "p2p/net/NetServicesSetup.h"

#include <memory>

#include "p2p/core/NetServices.h"
#include "p2p/net/DNSCache.h"
#include "p2p/net/Scramble.h"
#include "p2p/net/StunClient.h"

void InstallNetServices() {
    CScrambleInterface::SetFactory([] { return std::make_unique<CPacketScramble>(); });
    CDNSCacheInterface::SetFactory([] { return std::make_unique<CDNSCache>(); });
    CStunInterface::SetFactory([] { return std::make_unique<CStunClient>(); });
}

void UninstallNetServices() {
    CScrambleInterface::FreeInstance();
    CDNSCacheInterface::FreeInstance();
    CStunInterface::FreeInstance();
    CScrambleInterface::SetFactory(nullptr);
    CDNSCacheInterface::SetFactory(nullptr);
    CStunInterface::SetFactory(nullptr);
}

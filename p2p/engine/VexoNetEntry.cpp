/*
 * Puts the service factories in place before the core starts the engine and takes them away again
 * after the facade is released. A failed start undoes the installation by itself, so a caller that
 * gets null has nothing to release.
 */
#include "p2p/engine/VexoNetEntry.h"

#include "p2p/core/EngineState.h"
#include "p2p/core/EngineStatus.h"
#include "p2p/engine/HttpServices.h"
#include "p2p/engine/NetServicesSetup.h"
#include "p2p/net/rudp/TudpTracker.h"

void InstallEngineServices() {
    InstallNetServices();
    CHttpServerMgrInterface::SetFactory(MakeHttpServerService);
    CHttpAgentInterface::SetFactory(MakeHttpAgentService);
}

void UninstallEngineServices() {
    // Instances are freed while their factories are still set, and the network services go last,
    // the reverse of the installation.
    CHttpServerMgrInterface::FreeInstance();
    CHttpAgentInterface::FreeInstance();
    CHttpServerMgrInterface::SetFactory(nullptr);
    CHttpAgentInterface::SetFactory(nullptr);
    UninstallNetServices();
}

IVexoNet* CreateVexoNet(IVexoNet** out, const char* dataPath, char* versionOut) {
    InstallEngineServices();
    CVexoNet* net = CVexoNet::Create(out, dataPath, versionOut);
    if (!net) {
        UninstallEngineServices();
        return nullptr;
    }
    // The transport keeps its own copy of the NAT type the start measured.
    SetEngineNatType(g_NATtype.load());
    return net;
}

std::string VexoNetStartFailure() { return EngineStartFailure(); }

void ReleaseVexoNet(IVexoNet* net) {
    CVexoNet::Release(net);
    UninstallEngineServices();
}

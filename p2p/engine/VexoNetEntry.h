#pragma once

// The engine's two entry functions. CreateVexoNet installs the network half's services (the transport
// and NAT test, the local media server and the HTTP agent), starts the engine from dataPath and hands
// back the one facade; ReleaseVexoNet stops the engine, deletes the facade and removes the services.

#include <string>

#include "p2p/core/VexoNet.h"

IVexoNet* CreateVexoNet(IVexoNet** out, const char* dataPath, char* versionOut);
void ReleaseVexoNet(IVexoNet* net);
// Why the last CreateVexoNet returned null (a port in use, a data folder it cannot write), in words;
// empty when it gave no reason.
std::string VexoNetStartFailure();

// The service installation alone (the engine program's tests start engines through CreateVexoNet).
void InstallEngineServices();
void UninstallEngineServices();

#pragma once

// Installs the network half's implementations of the services the engine core calls: the packet
// transform (variant A), the host-name cache, the STUN NAT test, the dispatch layer and reliable UDP,
// the own tracker agent, the acceleration tracker client, the member account client and UPnP port
// mapping.
void InstallNetServices();
// Frees the running instances and removes the factories again.
void UninstallNetServices();

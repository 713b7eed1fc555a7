#pragma once

// Installs the network half's implementations of the services the engine core calls: the packet
// transform (variant A), the host-name cache and the STUN NAT test.
void InstallNetServices();
// Frees the running instances and removes the factories again.
void UninstallNetServices();

// A second engine transport for the two-stack tests, run as its own process: it listens on loopback for
// TCP and reliable UDP links, prints "PORTS <tcp> <udp>" (host order) on standard output, and echoes
// every message it receives back over the link it came from, through its own dispatchers. It ends when
// its standard input closes, or after two minutes.
#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "p2p/core/EngineSettings.h"
#include "p2p/net/dispatch/DispatchMgr.h"
#include "p2p/net/thread/NetworkInterface.h"

namespace {

uint16_t LocalPort(int descriptor) {
    sockaddr_in a{};
    socklen_t length = sizeof a;
    getsockname(descriptor, reinterpret_cast<sockaddr*>(&a), &length);
    return ntohs(a.sin_port);
}

bool IsLinkEvent(const _DATA& message) {
    return message.length == 6 && message.data[3] == 2 &&
           (message.data[4] == MSG_LINK_CONNECTED || message.data[4] == MSG_LINK_DISCONNECTED);
}

}  // namespace

int main() {
    EngineSettings settings;
    settings.listenBindAddress = htonl(INADDR_LOOPBACK);
    SetEngineSettings(settings);
    CDispatchMgr::Install();
    CDispatchMgr* mgr = CDispatchMgr::Get();
    mgr->Start();
    int tcp = mgr->CreateListenSock(LINK_TCP, 0);
    int udp = mgr->CreateListenSock(LINK_TUDP, 0);
    if (tcp < 0 || udp < 0 || mgr->AddListenSock(tcp) != 1 || mgr->AddListenSock(udp) != 1) return 2;
    printf("PORTS %u %u\n", LocalPort(tcp), LocalPort(udp));
    fflush(stdout);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd in{STDIN_FILENO, POLLIN, 0};
        if (poll(&in, 1, 0) > 0) {
            char c;
            if (read(STDIN_FILENO, &c, 1) <= 0) break;
        }
        bool idle = true;
        int32_t length = 0;
        for (bool tudp : {false, true}) {
            while ((tudp ? mgr->GetTudpData(nullptr, &length) : mgr->GetData(nullptr, &length)) == 1) {
                _DATA message;
                if ((tudp ? mgr->GetTudpData(&message, &length) : mgr->GetData(&message, &length)) != 1)
                    break;
                idle = false;
                if (IsLinkEvent(message)) {
                    if (message.data[4] == MSG_LINK_DISCONNECTED) mgr->CloseSock(message.Key());
                } else {
                    mgr->SendPacket(&message);
                }
                FreeData(&message);
            }
        }
        if (idle) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    mgr->Stop();
    CDispatchMgrInterface::FreeInstance();
    CNetworkInterface::FreeInstance();
    return 0;
}

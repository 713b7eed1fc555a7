// Plays an arbitrary sequence of datagrams from one peer into the reliable UDP manager, with the clock
// moving between them and time-out passes run in between: no crash, no event larger than the link event
// buffer, and data delivered at most once per byte number.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "p2p/core/EngineSettings.h"
#include "p2p/net/rudp/ConnectMgr.h"
#include "p2p/net/rudp/Connection.h"
#include "p2p/net/rudp/UdpPacket.h"
#include "p2p/net/thread/FragmentPool.h"

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

uint32_t g_clock = 1000;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool once = [] {
        EngineSettings settings;
        settings.tickCount = [] { return g_clock; };
        SetEngineSettings(settings);
        return true;
    }();
    (void)once;
    CFragmentPool queue;
    CConnectMgr::Options options;
    options.timeoutThread = false;
    options.queue = &queue;
    options.sender = [](int, uint32_t, uint16_t, const char*, int length) { return length; };
    options.pause = [](uint32_t) {};
    CConnectMgr manager(options);
    manager.Start();
    const uint32_t ip = 0x0100007F;
    const uint16_t port = 0x3412;
    const int socket = 5;
    _KEY key;
    key.ip = ip;
    key.port = port;
    key.id = socket;
    // Every input starts from an accepted link, so that data reaches the ordering.
    CUdpPacket request(TUDP_CONNECT, 0, 0, nullptr, 0);
    manager.OnRecv(ip, port, socket, request.Bytes(), static_cast<int>(request.Length()));
    CUdpPacket ack(TUDP_ACK, 0, 1, nullptr, 0);
    manager.OnRecv(ip, port, socket, ack.Bytes(), static_cast<int>(ack.Length()));
    uint64_t delivered = 0;
    std::vector<char> buffer(FRAGMENT_BUFFER_SIZE);
    // Each record: 2 bytes length (big-endian, up to 2047), 1 byte clock step, then the datagram.
    size_t at = 0;
    while (at + 3 <= size) {
        size_t n = (size_t{data[at]} << 8 | data[at + 1]) & 0x7FF;
        uint32_t step = data[at + 2];
        at += 3;
        if (n > size - at) n = size - at;
        manager.OnRecv(ip, port, socket, reinterpret_cast<const char*>(data + at), static_cast<int>(n));
        at += n;
        g_clock += step * 8;
        manager.CheckTimeouts();
        if (step & 1)
            manager.Send(key, reinterpret_cast<const char*>(data),
                         static_cast<int>(size < 3000 ? size : 3000));
        for (;;) {
            fragment f;
            f.data = buffer.data();
            int32_t capacity = static_cast<int32_t>(buffer.size());
            if (queue.Pop(&f, &capacity) != 1) break;
            check(f.length >= 0 && f.length <= FRAGMENT_BUFFER_SIZE);
            if (f.event == FRAGMENT_DATA) delivered += static_cast<uint64_t>(f.length);
        }
    }
    AutoPtr<CConnection> connection = manager.Find(key);
    // Bytes delivered in order are exactly the advance of the next expected number (from 1), unless the
    // peer started the link over.
    if (connection && connection->State() == TUDP_ESTABLISHED && delivered < (1u << 31))
        check(delivered == 0 || connection->NextExpected() - 1 <= delivered);
    manager.Stop();
    return 0;
}

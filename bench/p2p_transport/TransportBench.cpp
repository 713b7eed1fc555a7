// Speed of the engine's transport. Cutting: 16 KiB piece messages through the BitTorrent and the own
// frame dispatchers (stream fed in 64 KiB reads, as the socket layer delivers them), and framing them for
// sending, beside a memcpy of the same bytes. Reliable UDP: bytes between two reliable UDP managers over
// loopback UDP sockets with 0 %, 1 % and 5 % of the datagrams lost, beside a TCP copy over loopback on the
// same machine. Throughput is reported as bytes per second.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "p2p/core/EngineSettings.h"
#include "p2p/core/SpeedCounter.h"
#include "p2p/net/VexoFrame.h"
#include "p2p/net/dispatch/BtDispatch.h"
#include "p2p/net/dispatch/VexoDispatch.h"
#include "p2p/net/rudp/ConnectMgr.h"
#include "p2p/net/thread/FragmentPool.h"
#include "p2p/net/thread/UdpSock.h"

namespace {

constexpr size_t kPieceBody = 16384 + 8;  // index, begin, block
constexpr int kPieces = 256;              // 4 MiB per pass
constexpr size_t kRead = 65536;

// Stands in for the engine behind a dispatcher: messages cut from a stream arrive in PutMessage,
// framed output in WriteSocket, and both add to one running byte count that is not reset between
// passes.
class CountingHost : public IDispatchHost {
public:
    size_t bytes = 0;
    void PutMessage(_DATA* message) override {
        bytes += static_cast<size_t>(message->length);
        // The message ends its life here, so its data has to be released here; otherwise the
        // messages of every pass would pile up.
        FreeData(message);
    }
    int WriteSocket(int, const char*, int length) override {
        bytes += static_cast<size_t>(length);
        // Reports the whole length as written, so the dispatcher sees a socket that accepts
        // everything at once.
        return length;
    }
    int WriteTudp(const _KEY&, const char*, int length) override { return length; }
};

// Builds one length-prefixed message: four big-endian length bytes, the id, then a body filled
// with the low byte of `n`. The prefix counts the id and body but not itself: 1 + 16392 = 16393 =
// 0x4009, so it reads 00 00 40 09 and the whole string is 16397 bytes.
std::string PieceMessage(uint32_t n) {
    std::string m(4 + 1 + kPieceBody, static_cast<char>(n));
    uint32_t length = static_cast<uint32_t>(1 + kPieceBody);
    m[0] = static_cast<char>(length >> 24);
    m[1] = static_cast<char>(length >> 16);
    m[2] = static_cast<char>(length >> 8);
    m[3] = static_cast<char>(length);
    // 7 is the id of a piece message in the BitTorrent protocol.
    m[4] = 7;
    return m;
}

// Joins the 256 messages into one buffer of 256 * 16397 = 4,197,632 bytes; with `framed` each
// message gets its own frame, so the buffer grows by the framing.
std::string Stream(bool framed) {
    std::string stream;
    for (int i = 0; i < kPieces; ++i) {
        std::string m = PieceMessage(static_cast<uint32_t>(i));
        if (framed) {
            auto f =
                BuildVexoFrame(reinterpret_cast<const uint8_t*>(m.data()), static_cast<uint32_t>(m.size()));
            stream.append(f.begin(), f.end());
        } else {
            stream += m;
        }
    }
    return stream;
}

// Feeds the stream in reads of 64 KiB and lets the dispatcher cut after each one. Messages
// straddle the reads: the first read holds three whole messages (49,191 bytes) and 16,345 bytes of
// the fourth, so the rest must stay in `link` until the next Append.
void Cut(benchmark::State& state, CDispatch& dispatch, const std::string& stream, CountingHost& host) {
    _KEY key;
    for (auto _ : state) {
        // A new link for each pass, because the stream starts again at a message boundary and must
        // not follow leftovers of the previous pass.
        phase link;
        link.kind = 1;
        link.handshake = 1;
        for (size_t at = 0; at < stream.size(); at += kRead) {
            size_t n = std::min(kRead, stream.size() - at);
            link.Append(stream.data() + at, static_cast<int32_t>(n));
            dispatch.ProcessPhase(key, link);
        }
        benchmark::DoNotOptimize(host.bytes);
    }
    // Every byte of the stream (frames less their headers) came out as messages.
    if (host.bytes < static_cast<size_t>(state.iterations()) * kPieces * (5 + kPieceBody)) {
        // The count runs over all passes, so it is held against passes * 256 * 16397. It is a
        // lower bound only; extra bytes would not trip it.
        state.SkipWithError("messages were lost");
    }
    // Counts the bytes fed in, so the framed run includes its frame headers in the throughput.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(stream.size()));
}

void BM_CutBitTorrentPieces(benchmark::State& state) {
    // Declared before the dispatcher, which keeps a pointer to it, so that it is destroyed after
    // it.
    CountingHost host;
    CBtDispatch dispatch(&host);
    Cut(state, dispatch, Stream(false), host);
}
BENCHMARK(BM_CutBitTorrentPieces);

void BM_CutFramedPieces(benchmark::State& state) {
    CountingHost host;
    CVexoDispatch dispatch(&host);
    Cut(state, dispatch, Stream(true), host);
}
BENCHMARK(BM_CutFramedPieces);

void BM_FramePiecesForSending(benchmark::State& state) {
    CountingHost host;
    CVexoDispatch dispatch(&host);
    std::string m = PieceMessage(1);
    // One message serves every SendPacket call, so its data must stay valid through the loop and
    // is freed once afterwards.
    _DATA message = MakeData(_KEY{}, 1, 0, m.data(), static_cast<int32_t>(m.size()));
    for (auto _ : state) {
        for (int i = 0; i < kPieces; ++i) dispatch.SendPacket(message);
    }
    FreeData(&message);
    // Counts message bytes without frame headers, unlike the cutting runs, which count the stream
    // as fed.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kPieces *
                            static_cast<int64_t>(m.size()));
}
BENCHMARK(BM_FramePiecesForSending);

void BM_MemcpySameBytes(benchmark::State& state) {
    std::string stream = Stream(false);
    std::vector<char> target(stream.size());
    for (auto _ : state) {
        // Copies in the same 64 KiB steps as the cutting runs, so the loop around the copy is
        // alike.
        for (size_t at = 0; at < stream.size(); at += kRead) {
            size_t n = std::min(kRead, stream.size() - at);
            memcpy(target.data() + at, stream.data() + at, n);
        }
        benchmark::DoNotOptimize(target.data());
        // Makes the compiler treat the copied bytes as read, so it cannot drop the memcpy.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(stream.size()));
}
BENCHMARK(BM_MemcpySameBytes);

// The engine clock of the speed counter run; it moves only when the loop adds to it, which makes
// expiry depend on the sample count and not on real time.
std::atomic<uint32_t> g_tick{0};
void Undo(const SPEEDATA& sample) { benchmark::DoNotOptimize(sample.value); }

// One sample per 16 KiB piece at 10 MB/s (one every 1.6 ms of engine time): each add also expires the
// samples that left the ten-second window, so about 6000 samples stay live.
void BM_SpeedCounterAt10MBps(benchmark::State& state) {
    EngineSettings settings;
    settings.tickCount = [] { return g_tick.load(); };
    SetEngineSettings(settings);
    CSpeedCounter window;
    uint8_t hash[20] = {1};
    PeerKey key;
    uint64_t n = 0;
    for (auto _ : state) {
        // 1.6 ms per sample: 8 ms every fifth.
        if (++n % 5 == 0) g_tick.fetch_add(8);
        window.AddSample(hash, &key, 16384, Undo);
    }
    // Ten seconds at 1.6 ms per sample gives 6250 samples once the window is full; a run with
    // fewer iterations than that shows fewer.
    state.counters["live"] = static_cast<double>(window.Count());
    ResetEngineSettings();
}
BENCHMARK(BM_SpeedCounterAt10MBps);

// Binds to port 0 on loopback, so the kernel picks a free port and runs cannot collide; PortOf
// reads the choice back. The caller owns the descriptor.
int BoundUdp() {
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    // Asks for a 1 MiB receive buffer, so that bursts are less likely to overflow it and add
    // losses beyond the configured rate.
    int size = 1 << 20;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    return fd;
}

// Returns the port in network byte order, the form in which the link key and the sender's address
// use it.
uint16_t PortOf(int fd) {
    sockaddr_in a{};
    socklen_t n = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    return a.sin_port;
}

// One side of a reliable UDP link: its manager, its socket and a reader thread that feeds the manager.
struct Side {
    int fd = BoundUdp();
    CFragmentPool queue;
    std::unique_ptr<CConnectMgr> manager;
    std::atomic<bool> stop{false};
    std::thread reader;

    Side(double loss, uint32_t seed) {
        // Held by shared pointer so that copies of the sender lambda draw from one generator; the
        // fixed seed gives each side a repeatable sequence of draws.
        auto random = std::make_shared<std::mt19937>(seed);
        CConnectMgr::Options options;
        options.queue = &queue;
        options.sender = [random, loss](int socket, uint32_t ip, uint16_t port, const char* data,
                                        int length) {
            // A dropped datagram is reported as sent, so the manager has to find the loss itself,
            // as on a real network. Both sides do this, so replies get lost as well. At loss 0 the
            // draw from [0, 1) is never below the limit and nothing is dropped.
            if (std::uniform_real_distribution<double>(0, 1)(*random) < loss) return length;
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_addr.s_addr = ip;
            to.sin_port = port;
            return SendDatagram(socket, to, data, length);
        };
        manager = std::make_unique<CConnectMgr>(std::move(options));
        manager->Start();
        // Started last, since it uses the manager at once. It captures `this`, so a Side must stay
        // at its address while the thread runs.
        reader = std::thread([this] {
            char buffer[2048];
            while (!stop.load()) {
                pollfd p{fd, POLLIN, 0};
                // The 20 ms limit bounds how long the thread takes to notice `stop` when no
                // datagram arrives.
                if (poll(&p, 1, 20) <= 0) continue;
                sockaddr_in from{};
                socklen_t n = sizeof from;
                ssize_t got =
                    recvfrom(fd, buffer, sizeof buffer, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &n);
                if (got > 0)
                    manager->OnRecv(from.sin_addr.s_addr, from.sin_port, fd, buffer,
                                    static_cast<int32_t>(got));
            }
        });
    }
    ~Side() {
        // The order matters: the reader is joined first so that no OnRecv runs into a manager
        // being destroyed, and the socket is closed last because the manager sends through it.
        stop.store(true);
        reader.join();
        manager.reset();
        close(fd);
    }
};

// Empties the queue without waiting and returns the payload bytes taken; the payload itself is
// overwritten by the next fragment.
size_t Received(CFragmentPool& queue, std::vector<char>& buffer) {
    size_t bytes = 0;
    for (;;) {
        fragment f;
        f.data = buffer.data();
        // Set again for each Pop, which receives it by pointer and may change it.
        int32_t capacity = static_cast<int32_t>(buffer.size());
        if (queue.Pop(&f, &capacity) != 1) break;
        if (f.event == FRAGMENT_DATA) bytes += static_cast<size_t>(f.length);
    }
    return bytes;
}

void BM_ReliableUdpLoopback(benchmark::State& state) {
    double loss = static_cast<double>(state.range(0)) / 100.0;
    size_t total = static_cast<size_t>(state.range(1));
    std::string data(total, 'x');
    std::vector<char> buffer(FRAGMENT_BUFFER_SIZE);
    for (auto _ : state) {
        Side a(loss, 1), b(loss, 2);
        _KEY key;
        key.ip = htonl(INADDR_LOOPBACK);
        key.port = PortOf(b.fd);
        // The key joins the address of `b` with the socket of `a`.
        key.id = a.fd;
        a.manager->Connect(key);
        // One deadline covers connecting and transfer. If the link never comes up, the receive
        // loop ends at once with nothing received and the run is reported as unfinished.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (a.manager->StateOf(key) != 3 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Timing starts once the connect wait is over, so set-up is left out, as is the teardown
        // of both sides.
        auto start = std::chrono::steady_clock::now();
        a.manager->Send(key, data.data(), static_cast<int>(data.size()));
        size_t got = 0;
        while (got < total && std::chrono::steady_clock::now() < deadline) {
            // Waits in short steps so that the deadline is still checked when nothing arrives.
            b.queue.Wait(20);
            got += Received(b.queue, buffer);
        }
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        if (got < total) state.SkipWithError("transfer did not finish");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(total));
}
BENCHMARK(BM_ReliableUdpLoopback)
    ->Args({0, 8 << 20})
    ->Args({1, 1 << 20})
    ->Args({5, 256 << 10})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void BM_TcpLoopback(benchmark::State& state) {
    size_t total = static_cast<size_t>(state.range(0));
    std::string data(total, 'x');
    for (auto _ : state) {
        int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(listener, 1);
        socklen_t n = sizeof a;
        // Overwrites the zero port in `a` with the one the kernel chose, which the client then
        // connects to.
        getsockname(listener, reinterpret_cast<sockaddr*>(&a), &n);
        int client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Completes before accept is called because the listener's backlog takes the connection,
        // so one thread can do both.
        connect(client, reinterpret_cast<sockaddr*>(&a), sizeof a);
        int server = accept(listener, nullptr, nullptr);
        auto start = std::chrono::steady_clock::now();
        // Sends from a second thread, because a single thread could block in send with the socket
        // buffers full and nobody reading.
        std::thread writer([&] {
            size_t sent = 0;
            while (sent < total) {
                // MSG_NOSIGNAL turns a broken connection into an error return instead of a SIGPIPE
                // that would end the process.
                ssize_t w = send(client, data.data() + sent, total - sent, MSG_NOSIGNAL);
                if (w <= 0) break;
                sent += static_cast<size_t>(w);
            }
        });
        std::vector<char> buffer(kRead);
        size_t got = 0;
        while (got < total) {
            ssize_t r = recv(server, buffer.data(), buffer.size(), 0);
            if (r <= 0) break;
            got += static_cast<size_t>(r);
        }
        writer.join();
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        close(client);
        close(server);
        close(listener);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(total));
}
BENCHMARK(BM_TcpLoopback)->Arg(8 << 20)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

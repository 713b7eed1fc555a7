// Speed of the engine's network base: the frame transform and framing of 16 KiB piece messages, the
// link event queue, and bytes through the socket layer between two engine links on loopback. The last is
// compared in the same run with a plain blocking TCP copy over loopback (same send-buffer size, a reader
// thread), and the ratio of the two is printed at the end. Also how long freeing the host-name cache takes
// while its thread sleeps between looks, as the engine's release does when the application quits.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "p2p/core/EngineSettings.h"
#include "p2p/net/DNSCache.h"
#include "p2p/net/Scramble.h"
#include "p2p/net/VexoFrame.h"
#include "p2p/net/thread/FragmentPool.h"
#include "p2p/net/thread/NetworkInterface.h"

static void BM_ScrambleVariantA(benchmark::State& state) {
    std::vector<uint8_t> buffer(static_cast<size_t>(state.range(0)), 0x5A);
    for (auto _ : state) {
        CScramble::UnscrambleBuffer(buffer.data(), buffer.data(), static_cast<uint32_t>(buffer.size()), 0x1234567);
        CScramble::ScrambleBuffer(buffer.data(), buffer.data(), static_cast<uint32_t>(buffer.size()), 0x1234567);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0) * 2);
}
BENCHMARK(BM_ScrambleVariantA)->Arg(100)->Arg(16384);

static void BM_FramePieceMessage(benchmark::State& state) {
    // A piece message: length, type 7, index, begin, 16 KiB of data.
    std::vector<uint8_t> message(4 + 1 + 8 + 16384, 0x33);
    uint32_t length = htonl(static_cast<uint32_t>(message.size() - 4));
    memcpy(message.data(), &length, 4);
    message[4] = 7;
    for (auto _ : state) {
        auto frame = BuildVexoFrame(message.data(), static_cast<uint32_t>(message.size()));
        VexoFrameInfo info;
        TestVexoFrame(frame.data(), static_cast<uint32_t>(frame.size()), false, &info);
        UnwrapVexoFrame(frame.data(), static_cast<uint32_t>(frame.size()), info);
        benchmark::DoNotOptimize(frame.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(message.size()));
}
BENCHMARK(BM_FramePieceMessage);

static void BM_FragmentPoolPushPop(benchmark::State& state) {
    CFragmentPool pool;
    std::vector<char> data(1400, 'd'), out(FRAGMENT_BUFFER_SIZE);
    fragment f;
    f.data = out.data();
    for (auto _ : state) {
        pool.Push(1, 2, 3, FRAGMENT_DATA, data.data(), static_cast<int32_t>(data.size()));
        int32_t capacity = FRAGMENT_BUFFER_SIZE;
        pool.Pop(&f, &capacity);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_FragmentPoolPushPop);

namespace {
// Bytes per second of the last measured run of each loopback benchmark, for the ratio.
double g_engineRate = 0;
double g_plainRate = 0;
}  // namespace

// The free wakes the idle thread: without that it would wait out the rest of the thread's idle second.
static void BM_HostCacheFreeWhileIdle(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto cache = std::make_unique<CDNSCache>();
        // Long enough for the thread to find nothing pending and start its idle second.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        state.ResumeTiming();
        cache.reset();
    }
}
BENCHMARK(BM_HostCacheFreeWhileIdle)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

// 16 KiB sends from one engine link to another; the receiving side drains the event queue.
static void BM_LoopbackLinkThroughput(benchmark::State& state) {
    EngineSettings settings;
    settings.listenBindAddress = htonl(INADDR_LOOPBACK);
    SetEngineSettings(settings);
    CNetworkInterface* net = CNetworkInterface::Instance();
    net->Start();
    int listener = net->CreateTcpListenSock(0);
    net->AddListenSock(listener);
    sockaddr_in local{};
    socklen_t len = sizeof local;
    getsockname(listener, reinterpret_cast<sockaddr*>(&local), &len);
    int out = net->CreateTcpSock(htonl(INADDR_LOOPBACK), local.sin_port);
    net->AddSock(out);
    CFragmentPool* pool = CFragmentPool::Instance();
    std::vector<char> buffer(FRAGMENT_BUFFER_SIZE), chunk(16384, 'x');
    fragment f;
    f.data = buffer.data();
    int ready = 0;
    for (int i = 0; i < 200 && ready < 2; ++i) {
        pool->Wait(10);
        int32_t capacity = FRAGMENT_BUFFER_SIZE;
        while (pool->Pop(&f, &capacity) == 1) ready += f.event == FRAGMENT_CONNECTED || f.event == FRAGMENT_ACCEPTED;
    }
    int64_t received = 0, sent = 0;
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        net->SendData(out, chunk.data(), static_cast<int>(chunk.size()));
        sent += static_cast<int64_t>(chunk.size());
        while (received < sent) {
            int32_t capacity = FRAGMENT_BUFFER_SIZE;
            if (pool->Pop(&f, &capacity) == 1) {
                if (f.event == FRAGMENT_DATA) received += f.length;
            } else {
                pool->Wait(100);
            }
        }
    }
    state.SetBytesProcessed(received);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (seconds > 0) g_engineRate = static_cast<double>(received) / seconds;
    net->Stop();
    CNetworkInterface::FreeInstance();
    ResetEngineSettings();
}
BENCHMARK(BM_LoopbackLinkThroughput)->UseRealTime();

// The same 16 KiB sends between two plain blocking TCP sockets on loopback, a thread reading.
static void BM_PlainLoopbackBaseline(benchmark::State& state) {
    int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof local;
    if (bind(server, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 || listen(server, 1) != 0 ||
        getsockname(server, reinterpret_cast<sockaddr*>(&local), &len) != 0) {
        state.SkipWithError("no loopback listener");
        close(server);
        return;
    }
    int out = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int size = 18432;  // the engine's send-buffer size
    setsockopt(out, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    if (connect(out, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        state.SkipWithError("no loopback connection");
        close(out);
        close(server);
        return;
    }
    int in = accept(server, nullptr, nullptr);
    std::mutex lock;
    std::condition_variable arrived;
    int64_t received = 0;
    std::thread reader([&] {
        std::vector<char> buffer(FRAGMENT_BUFFER_SIZE);
        for (;;) {
            ssize_t n = recv(in, buffer.data(), buffer.size(), 0);
            if (n <= 0) break;
            std::lock_guard<std::mutex> guard(lock);
            received += n;
            arrived.notify_one();
        }
    });
    std::vector<char> chunk(16384, 'x');
    int64_t sent = 0;
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        size_t done = 0;
        while (done < chunk.size()) {
            ssize_t n = send(out, chunk.data() + done, chunk.size() - done, MSG_NOSIGNAL);
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        sent += static_cast<int64_t>(chunk.size());
        std::unique_lock<std::mutex> guard(lock);
        arrived.wait(guard, [&] { return received >= sent; });
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetBytesProcessed(sent);
    if (seconds > 0) g_plainRate = static_cast<double>(sent) / seconds;
    shutdown(out, SHUT_RDWR);
    close(out);
    reader.join();
    close(in);
    close(server);
}
BENCHMARK(BM_PlainLoopbackBaseline)->UseRealTime();

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_engineRate > 0 && g_plainRate > 0) {
        printf("engine link / plain loopback copy throughput: %.2f\n", g_engineRate / g_plainRate);
    }
    return 0;
}

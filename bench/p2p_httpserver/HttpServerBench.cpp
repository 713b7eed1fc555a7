// Streaming a complete 1 GB task from the local media server over loopback, against libmicrohttpd
// serving the same file, and against nginx for reference when run.sh has started one; and the delay from
// a piece becoming readable to its first byte at a waiting client. Run: run.sh BUILD_DIR, or
// bench_p2p_httpserver [--benchmark_filter=...]. The stream goal is at least 90 % of libmicrohttpd's bytes
// per second. KESU_BENCH_DIR names the folder of the file (run.sh's nginx serves it as /bench.bin) and
// KESU_BENCH_NGINX_PORT the loopback port of that nginx.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "p2p/core/EngineSettings.h"
#include "p2p/core/Utility.h"
#include "p2p/httpserver/HttpServerMgr.h"
#include "p2p/httpserver/HttpTaskSource.h"
#include "p2p/httpserver/LinkHash.h"

namespace {

constexpr uint64_t kFileSize = 1ull << 30;
constexpr uint32_t kPiece = 1 << 20;

// The file is written on the first call and the path is reused afterwards. The stream benchmarks
// call this before their loops, so writing 1 GiB is not timed. An existing bench.bin in the named
// folder is overwritten.
std::string benchFile() {
    static std::string path = [] {
        const char* folder = getenv("KESU_BENCH_DIR");
        std::string p = folder ? std::string(folder) + "/bench.bin"
                               : "/tmp/httpserver_bench_" + std::to_string(getpid()) + ".bin";
        int fd = open(p.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
        // Real bytes, so neither server reads holes.
        std::string block(1 << 20, '\0');
        for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 131 + 7);
        for (uint64_t done = 0; done < kFileSize; done += block.size())
            if (write(fd, block.data(), block.size()) < 0) abort();
        close(fd);
        return p;
    }();
    return path;
}

// A task whose data is a file; pieces become readable when the benchmark says so.
class FileTaskSource : public IHttpTaskSource {
public:
    explicit FileTaskSource(const std::string& path) : m_fd(open(path.c_str(), O_RDONLY)) {}
    ~FileTaskSource() override { close(m_fd); }
    // The new limit is stored before the listener is called, so a reader woken by it sees the new
    // data. The listener is copied under the lock but called outside it, so it may call back into
    // this object without deadlock.
    void SetReadableUpTo(uint64_t bytes) {
        m_readable = bytes;
        std::function<void()> listener;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            listener = m_listener;
        }
        if (listener) listener();
    }
    uint64_t GetFileLen(const uint8_t*) override { return kFileSize; }
    int32_t ReadData(const uint8_t*, uint8_t* buffer, uint32_t length, uint64_t position) override {
        // A read is all or nothing: if any part lies beyond the limit the result is 0. With 2 MiB
        // readable, two bytes from the last readable position give 0, while a read ending exactly
        // at 2 MiB succeeds.
        if (position + length > m_readable) return 0;
        return static_cast<int32_t>(pread(m_fd, buffer, length, static_cast<off_t>(position)));
    }
    bool FindTask(const uint8_t*) override { return true; }
    void PlayTask(const uint8_t*) override {}
    void SetSourceUrl(const uint8_t*, const std::string&) override {}
    void SetBuffingPos(const uint8_t*, uint64_t) override {}
    // True from the start, because the limit begins at the full size; BM_PieceToFirstByte lowers
    // it to imitate a running download.
    bool IsTaskComplete(const uint8_t*) override { return m_readable >= kFileSize; }
    int CreateTask(const uint8_t*, const std::string&, bool) override { return -1; }
    bool HasFreeSpace(uint64_t) override { return true; }
    std::string DownloadFolder() override { return "/tmp/"; }
    std::string SeedFolder() override { return "/tmp/"; }
    // Replaces the earlier listener. An empty function is accepted, since SetReadableUpTo checks
    // before calling.
    bool SetDataListener(std::function<void()> listener) override {
        std::lock_guard<std::mutex> lock(m_lock);
        m_listener = std::move(listener);
        return true;
    }

private:
    int m_fd;
    // Atomic because the benchmark's thread moves the limit while the server may be reading it.
    std::atomic<uint64_t> m_readable{kFileSize};
    std::mutex m_lock;
    std::function<void()> m_listener;
};

int connectTo(uint16_t port) {
    int sock = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(0x7F000001u);
    address.sin_port = htons(port);
    if (connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) abort();
    return sock;
}

// Sends the request and reads the whole response; the bytes received.
uint64_t fetch(uint16_t port, const std::string& path) {
    int sock = connectTo(port);
    // Connection: close makes the server end the connection after the response, and that is what
    // ends the recv loop below; on a connection kept open the loop would go on waiting.
    const std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    if (send(sock, request.data(), request.size(), 0) < 0) abort();
    static thread_local char buffer[1 << 18];
    // Counts header bytes as well as the body, so a complete response gives more than the file
    // size and callers test for less than kFileSize.
    uint64_t total = 0;
    ssize_t n;
    while ((n = recv(sock, buffer, sizeof buffer, 0)) > 0) total += static_cast<uint64_t>(n);
    close(sock);
    return total;
}

std::string taskPath() {
    uint8_t hash[20];
    HexToHash("DA39A3EE5E6B4B0D3255BFEF95601890AFD80709", hash);
    // Changes the hash in place, so it has to run before the hash is turned into hex: the path
    // carries the scrambled form, preceded by the file size, as in /1073741824/.
    ScrambleLinkHash(hash);
    return "/" + std::to_string(kFileSize) + "/" + HashToHex(hash) + "/bench.ts";
}

struct LocalServer {
    LocalServer() : source(benchFile()) {
        EngineSettings settings;
        settings.listenBindAddress = htonl(0x7F000001u);
        SetEngineSettings(settings);
        // Port 0 lets the system pick a free port, so GetPort has to be asked after Start. The
        // bind address keeps the server on loopback.
        mgr.SetPort(0);
        mgr.SetTaskSource(&source);
        if (mgr.Start() != 0) abort();
    }
    // Declared before the manager, so it is created first and destroyed last; the manager is given
    // a pointer to it.
    FileTaskSource source;
    CHttpServerMgr mgr;
};

void BM_LocalServerStream(benchmark::State& state) {
    LocalServer server;
    const std::string path = taskPath();
    for (auto _ : state) {
        uint64_t bytes = fetch(server.mgr.GetPort(), path);
        if (bytes < kFileSize) state.SkipWithError("short response");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}
BENCHMARK(BM_LocalServerStream)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

MHD_Result answer(void* cls, MHD_Connection* connection, const char*, const char*, const char*, const char*,
                  size_t*, void**) {
    const int fd = open(static_cast<const char*>(cls), O_RDONLY);
    // The response takes over the descriptor and closes it when it is freed. Queueing adds a
    // reference of its own, so the destroy call below drops just this function's hold and the
    // transfer goes on.
    MHD_Response* response = MHD_create_response_from_fd(kFileSize, fd);
    MHD_Result result = MHD_queue_response(connection, MHD_HTTP_OK, response);
    MHD_destroy_response(response);
    return result;
}

void BM_MicrohttpdStream(benchmark::State& state) {
    // The daemon is handed a raw pointer to this text and passes it to answer on each request, so
    // the string has to outlive the daemon.
    static std::string path = benchFile();
    MHD_Daemon* daemon = MHD_start_daemon(MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_POLL, 0, nullptr, nullptr,
                                          &answer, const_cast<char*>(path.c_str()), MHD_OPTION_END);
    if (!daemon) {
        state.SkipWithError("libmicrohttpd did not start");
        return;
    }
    // The daemon was started on port 0, so the port that was really bound has to be asked for.
    const uint16_t port = MHD_get_daemon_info(daemon, MHD_DAEMON_INFO_BIND_PORT)->port;
    for (auto _ : state) {
        uint64_t bytes = fetch(port, "/bench.ts");
        if (bytes < kFileSize) state.SkipWithError("short response");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
    MHD_stop_daemon(daemon);
}
BENCHMARK(BM_MicrohttpdStream)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_NginxStream(benchmark::State& state) {
    const char* port = getenv("KESU_BENCH_NGINX_PORT");
    if (!port || !getenv("KESU_BENCH_DIR")) {
        state.SkipWithError("no nginx: run run.sh");
        return;
    }
    // Makes sure the file is in the folder that nginx serves before the first timed request.
    benchFile();
    for (auto _ : state) {
        uint64_t bytes = fetch(static_cast<uint16_t>(atoi(port)), "/bench.bin");
        if (bytes < kFileSize) state.SkipWithError("short response");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}
BENCHMARK(BM_NginxStream)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// A client waits at the next piece; the time from that piece becoming readable to its first byte.
void BM_PieceToFirstByte(benchmark::State& state) {
    LocalServer server;
    const std::string path = taskPath();
    // Starts at 1, so that there is readable data before the waiting point. The fixed 200
    // iterations use pieces 1 to 200, well inside the file's 1,024.
    uint64_t piece = 1;
    int sock = -1;
    for (auto _ : state) {
        state.PauseTiming();
        // Puts the limit exactly at the first byte the client will ask for, so the response can
        // begin but has no data yet.
        server.source.SetReadableUpTo(piece * kPiece);
        if (sock >= 0) close(sock);
        sock = connectTo(server.mgr.GetPort());
        const std::string request =
            "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nRange: bytes=" + std::to_string(piece * kPiece) +
            "-\r\n\r\n";
        if (send(sock, request.data(), request.size(), 0) < 0) abort();
        // The 206 header comes at once; the data waits for the piece.
        char head[1024];
        ssize_t got = 0;
        while (got < 4 || memcmp(head + got - 4, "\r\n\r\n", 4) != 0) {
            // Reads one byte at a time to stop right after the blank line; a larger read could
            // swallow the body byte that the timed part waits for.
            if (recv(sock, head + got, 1, 0) != 1) abort();
            ++got;
        }
        // Gives the server time to look for the piece, find nothing and start waiting, so the
        // timed part measures waking up and not a first attempt.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        state.ResumeTiming();
        // Calls the listener on this thread, so the notification itself is part of the measured
        // delay.
        server.source.SetReadableUpTo((piece + 1) * kPiece);
        char byte;
        if (recv(sock, &byte, 1, 0) != 1) abort();
        ++piece;
    }
    if (sock >= 0) close(sock);
}
BENCHMARK(BM_PieceToFirstByte)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(200);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Runs after all benchmarks have finished, and also removes a bench.bin written to the folder
    // named by KESU_BENCH_DIR.
    unlink(benchFile().c_str());
    return 0;
}

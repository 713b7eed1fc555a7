/*
 * Keeps one immutable settings record behind a mutex and hands it out as shared snapshots. A
 * change builds a complete new record and swaps the pointer, so code holding the previous snapshot
 * goes on with a consistent view until it asks again. The default clock, resolver and disk probe
 * stand in for functions the caller left unset.
 */
#include "p2p/core/EngineSettings.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/statvfs.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <ctime>
#include <mutex>
#include <thread>

namespace {

std::mutex g_settingsLock;
std::shared_ptr<const EngineSettings> g_settings;

// Two functions are not filled in: logSink and peerWalkStart stay empty when unset, so code that
// uses them has to test them before the call.
std::shared_ptr<const EngineSettings> withDefaults(EngineSettings s) {
    if (!s.tickCount) s.tickCount = DefaultTickCount;
    if (!s.currentTime) s.currentTime = DefaultCurrentTime;
    if (!s.resolver) s.resolver = DefaultResolver;
    if (!s.freeSpaceProbe) s.freeSpaceProbe = DefaultFreeSpaceProbe;
    if (!s.pause) s.pause = [](uint32_t milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); };
    return std::make_shared<const EngineSettings>(std::move(s));
}

}  // namespace

uint32_t DefaultTickCount() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // The cast wraps to 0 about every 49.7 days. Intervals stay right through unsigned
    // subtraction: a start at 4294967290 and an end at 5 give 11.
    return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000u +
                                 static_cast<uint64_t>(ts.tv_nsec) / 1000000u);
}

int64_t DefaultCurrentTime() { return static_cast<int64_t>(time(nullptr)); }

uint32_t DefaultResolver(const std::string& host) {
    if (host.empty()) return 0;
    in_addr literal{};
    // A dotted address is answered here and never reaches the blocking name lookup below.
    if (inet_pton(AF_INET, host.c_str(), &literal) == 1) return literal.s_addr;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* result = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &result) != 0 || !result) return 0;
    uint32_t address = 0;
    for (addrinfo* p = result; p; p = p->ai_next) {
        if (p->ai_family == AF_INET) {
            address = reinterpret_cast<sockaddr_in*>(p->ai_addr)->sin_addr.s_addr;
            break;
        }
    }
    freeaddrinfo(result);
    return address;
}

int64_t DefaultFreeSpaceProbe(const std::string& path) {
    struct statvfs st {};
    if (statvfs(path.c_str(), &st) != 0) return -1;
    return static_cast<int64_t>(st.f_bavail) * static_cast<int64_t>(st.f_frsize);
}

std::shared_ptr<const EngineSettings> GetEngineSettings() {
    std::lock_guard<std::mutex> guard(g_settingsLock);
    if (!g_settings) g_settings = withDefaults(EngineSettings{});
    return g_settings;
}

void SetEngineSettings(EngineSettings settings) {
    // The defaults are filled in before the lock is taken, so readers wait for no more than the
    // pointer swap.
    auto next = withDefaults(std::move(settings));
    std::lock_guard<std::mutex> guard(g_settingsLock);
    g_settings = std::move(next);
}

void ResetEngineSettings() { SetEngineSettings(EngineSettings{}); }
